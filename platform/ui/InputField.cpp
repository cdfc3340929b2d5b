#include "platform/ui/InputField.h"

#include "platform/render/RenderFields.h"
#include "platform/scene/ComponentRegistry.h"
#include "platform/scene/GameObject.h"
#include "platform/ui/Text.h"

namespace engine {
REGISTER_COMPONENT(InputField);

namespace {
InputField* focused = nullptr;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// The first `limit` characters of a UTF-8 text.
std::string TakeCharacters(const std::string& s, size_t limit) {
  size_t count = 0, i = 0;
  for (; i < s.size(); ++i) {
    if (IsContinuation(static_cast<unsigned char>(s[i]))) continue;
    if (count == limit) break;
    ++count;
  }
  return s.substr(0, i);
}
}  // namespace

InputField* InputField::Focused() { return focused; }

size_t InputField::CountCharacters(const std::string& s) {
  size_t n = 0;
  for (char c : s)
    if (!IsContinuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

void InputField::ActivateInputField() {
  if (focused == this || !interactable || !IsActiveAndEnabled()) return;
  if (focused) focused->DeactivateInputField();
  focused = this;
}

void InputField::DeactivateInputField() {
  if (focused != this) return;
  focused = nullptr;
  auto listeners = state_.endEdit;
  const std::string final = text;
  for (auto& l : listeners) l(final);
}

void InputField::AppendText(const std::string& utf8) {
  std::string clean;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  if (clean.empty()) return;
  std::string next = text + clean;
  if (characterLimit > 0) next = TakeCharacters(next, static_cast<size_t>(characterLimit));
  if (next == text) return;
  text = next;
  Changed();
}

void InputField::Backspace() {
  if (text.empty()) return;
  size_t end = text.size() - 1;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  text.erase(end);
  Changed();
}

void InputField::SetText(const std::string& value) {
  text = characterLimit > 0 ? TakeCharacters(value, static_cast<size_t>(characterLimit)) : value;
}

void InputField::Changed() {
  auto listeners = state_.valueChanged;
  const std::string now = text;
  for (auto& l : listeners) l(now);
}

void InputField::AddEndEditListener(std::function<void(const std::string&)> l) {
  if (l) state_.endEdit.push_back(std::move(l));
}

void InputField::AddValueChangedListener(std::function<void(const std::string&)> l) {
  if (l) state_.valueChanged.push_back(std::move(l));
}

std::string InputField::DisplayText() const {
  if (isFocused()) return text + "|";
  return text.empty() ? placeholder : text;
}

Text* InputField::Label() const {
  for (const auto& child : gameObject()->Children())
    if (auto* label = child->GetComponentInChildren<Text>(true)) return label;
  return nullptr;
}

void InputField::LateUpdate() {
  // The label mirrors the field, so the scene styles the text.
  if (Text* label = Label()) label->text = DisplayText();
}

void InputField::OnDisable() { DeactivateInputField(); }

void InputField::OnDestroy() {
  if (focused == this) focused = nullptr;
}

void InputField::ReadFields(FieldReader& f) {
  f.Read("text", text);
  f.Read("characterLimit", characterLimit, 0, 10000);
  f.Read("interactable", interactable);
  f.Read("placeholder", placeholder);
  f.Read("fontSize", fontSize, 0, Text::kMaxFontSize);
  f.Read("textColor", textColor);
  f.Read("placeholderColor", placeholderColor);
  ReadAnchor(f, "alignment", alignment);
  f.Read("padding", padding, 0, 10000);
  SetText(text);
}

}  // namespace engine
