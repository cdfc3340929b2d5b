/*
 * Reads click bindings from scene data, keeps them beside listeners added in code, and runs both
 * on Click. Messages and arguments lie in one list and their target objects in another, matched by
 * index, so the two must keep the same order. ReadFields fills both, and RemapReferences later
 * turns them towards a copied tree.
 */
#include "platform/ui/Button.h"

#include <cmath>
#include <cstdint>

#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/FieldReader.h"
#include "platform/scene/GameObject.h"

namespace engine {
REGISTER_COMPONENT(Button);

namespace {
// A binding's "argument": a number or a text now, an object once the whole scene exists.
void ReadArgument(FieldReader& f, const FieldReader::Json& argument, std::function<void(MessageArgument)> set) {
  const std::string shape = "\"argument\" must be a whole number from -" + FieldReader::Format(FieldReader::kMaxMagnitude) +
                            " to " + FieldReader::Format(FieldReader::kMaxMagnitude) + ", a text of at most " +
                            std::to_string(Button::kMaxTextArgument) + " bytes or {\"ref\": \"path\"}";
  if (argument.is_number_integer()) {
    // The range is tested as a double before the cast to int below, which could otherwise change a
    // large value.
    if (!(std::fabs(argument.get<double>()) <= FieldReader::kMaxMagnitude)) f.Fail("onClick", shape);
    set(static_cast<int>(argument.get<int64_t>()));
  } else if (argument.is_string()) {
    if (argument.get_ref<const std::string&>().size() > Button::kMaxTextArgument) f.Fail("onClick", shape);
    set(argument.get<std::string>());
  } else if (argument.is_object()) {
    f.ReadReference("onClick", argument, [set](GameObject* o) { set(MessageArgument(o)); });
  } else {
    f.Fail("onClick", shape);
  }
}
}  // namespace

void Button::AddListener(std::function<void()> listener) {
  if (listener) state_.listeners.push_back(std::move(listener));
}

void Button::RemoveAllListeners() { state_.listeners.clear(); }

void Button::Click() {
  // A listener may add or remove listeners, or destroy this very button: run a snapshot.
  auto targets = bindingTargets_;
  // Bindings and targets are copied together, so that index i still pairs a message with its own
  // object while the handlers run.
  auto bindings = bindings_;
  auto listeners = state_.listeners;
  // Stops at the shorter list. A target that is gone loses only its own message; the later ones
  // are still sent.
  for (size_t i = 0; i < bindings.size() && i < targets.size(); ++i)
    if (Exists(targets[i])) targets[i]->SendMessage(bindings[i].message, bindings[i].argument);
  for (auto& listener : listeners) listener();
}

Color Button::Tint() const {
  // Disabled wins over pressed, so a button switched off while held shows the disabled colour.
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
    // Bindings from an earlier read are dropped, so reading again replaces them and does not add
    // to them.
    bindings_.clear();
    for (const auto& b : *v) {
      if (!b.is_object() || !b.contains("message") || !b["message"].is_string())
        f.Fail("onClick", "entries need a \"message\" text");
      bindings_.push_back({b["message"].get<std::string>(), {}});
      if (b.contains("argument"))
        ReadArgument(f, b["argument"], [&bindings = bindings_, index = bindings_.size() - 1](MessageArgument a) {
          if (index < bindings.size()) bindings[index].argument = std::move(a);
        });
    }
    f.ReadObjects("onClick", bindingTargets_);
  }
}

void Button::RemapReferences(const std::function<GameObject*(const GameObject*)>& copyOf) {
  // copyOf gives null for an object it has no copy of, and such a target stays as it is.
  for (auto& target : bindingTargets_)
    if (GameObject* copy = target ? copyOf(target.get()) : nullptr) target = copy->shared_from_this();
  // Object arguments follow the same rule; numbers and texts yield no object and are left alone.
  for (auto& binding : bindings_)
    if (auto object = binding.argument.Object())
      if (GameObject* copy = copyOf(object.get())) binding.argument = MessageArgument(copy);
}

}  // namespace engine
