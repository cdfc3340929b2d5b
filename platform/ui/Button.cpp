#include "platform/ui/Button.h"

#include <cmath>
#include <cstdint>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"

namespace engine {
REGISTER_COMPONENT(Button);

void Button::AddListener(std::function<void()> listener) {
  if (listener) state_.listeners.push_back(std::move(listener));
}

void Button::RemoveAllListeners() { state_.listeners.clear(); }

void Button::Click() {
  // A listener may add or remove listeners, or destroy this very button: run a snapshot.
  auto targets = bindingTargets_;
  auto bindings = bindings_;
  auto listeners = state_.listeners;
  for (size_t i = 0; i < bindings.size() && i < targets.size(); ++i)
    if (Exists(targets[i])) targets[i]->SendMessage(bindings[i].message, bindings[i].argument);
  for (auto& listener : listeners) listener();
}

Color Button::Tint() const {
  if (!interactable) return disabledColor;
  return isPressed() ? pressedColor : normalColor;
}

void Button::ReadFields(FieldReader& f) {
  f.Read("interactable", interactable);
  f.Read("normalColor", normalColor);
  f.Read("pressedColor", pressedColor);
  f.Read("disabledColor", disabledColor);
  if (const auto* v = f.Raw("onClick")) {
    if (!v->is_array()) f.Fail("onClick", "must be a list of {\"ref\": …, \"message\": …}");
    bindings_.clear();
    for (const auto& b : *v) {
      if (!b.is_object() || !b.contains("message") || !b["message"].is_string())
        f.Fail("onClick", "entries need a \"message\" text");
      Binding binding{b["message"].get<std::string>(), 0};
      if (b.contains("argument")) {
        const auto& argument = b["argument"];
        if (!argument.is_number_integer() || !(std::fabs(argument.get<double>()) <= FieldReader::kMaxMagnitude))
          f.Fail("onClick", "\"argument\" must be a whole number from -1000000 to 1000000");
        binding.argument = static_cast<int>(argument.get<int64_t>());
      }
      bindings_.push_back(binding);
    }
    f.ReadObjects("onClick", bindingTargets_);
  }
}

}  // namespace engine
