#include "platform/ui/InputField.h"

#include "platform/render/RenderFields.h"
#include "platform/services/Clipboard.h"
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

size_t PreviousCharacter(const std::string& s, size_t at) {
  if (at == 0) return 0;
  --at;
  while (at > 0 && IsContinuation(static_cast<unsigned char>(s[at]))) --at;
  return at;
}

size_t NextCharacter(const std::string& s, size_t at) {
  if (at >= s.size()) return s.size();
  ++at;
  while (at < s.size() && IsContinuation(static_cast<unsigned char>(s[at]))) ++at;
  return at;
}

std::string Printable(const std::string& utf8) {
  std::string clean;
  for (char c : utf8)
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) clean += c;
  return clean;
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
  caret_ = anchor_ = text.size();
}

void InputField::DeactivateInputField() {
  if (focused != this) return;
  focused = nullptr;
  auto listeners = state_.endEdit;
  const std::string final = text;
  for (auto& l : listeners) l(final);
}

void InputField::KeepCaretInText() {
  // `text` may have been set from outside since the caret last moved.
  caret_ = std::min(caret_, text.size());
  anchor_ = std::min(anchor_, text.size());
  while (caret_ > 0 && caret_ < text.size() && IsContinuation(static_cast<unsigned char>(text[caret_]))) --caret_;
  while (anchor_ > 0 && anchor_ < text.size() && IsContinuation(static_cast<unsigned char>(text[anchor_]))) --anchor_;
}

void InputField::AppendText(const std::string& utf8) {
  std::string clean = Printable(utf8);
  if (clean.empty()) return;
  KeepCaretInText();
  const bool erased = EraseSelection();
  if (characterLimit > 0) {
    const size_t room = static_cast<size_t>(characterLimit) - std::min(CountCharacters(text), static_cast<size_t>(characterLimit));
    clean = TakeCharacters(clean, room);
  }
  if (clean.empty()) {
    if (erased) Changed();
    return;
  }
  text.insert(caret_, clean);
  caret_ = anchor_ = caret_ + clean.size();
  Changed();
}

void InputField::Backspace() {
  KeepCaretInText();
  if (EraseSelection()) return Changed();
  if (caret_ == 0) return;
  const size_t from = PreviousCharacter(text, caret_);
  text.erase(from, caret_ - from);
  caret_ = anchor_ = from;
  Changed();
}

bool InputField::EraseSelection() {
  if (caret_ == anchor_) return false;
  const size_t from = SelectionStart();
  text.erase(from, SelectionEnd() - from);
  caret_ = anchor_ = from;
  return true;
}

std::string InputField::SelectedText() const { return text.substr(SelectionStart(), SelectionEnd() - SelectionStart()); }

void InputField::Edit(EditKey key, bool shift) {
  KeepCaretInText();
  auto moveTo = [&](size_t at) {
    // Without shift an arrow first closes the selection at its own side.
    caret_ = at;
    if (!shift) anchor_ = caret_;
  };
  switch (key) {
    case EditKey::Left:
      moveTo(!shift && caret_ != anchor_ ? SelectionStart() : PreviousCharacter(text, caret_));
      break;
    case EditKey::Right:
      moveTo(!shift && caret_ != anchor_ ? SelectionEnd() : NextCharacter(text, caret_));
      break;
    case EditKey::Home:
      moveTo(0);
      break;
    case EditKey::End:
      moveTo(text.size());
      break;
    case EditKey::Delete:
      if (EraseSelection()) return Changed();
      if (caret_ < text.size()) {
        text.erase(caret_, NextCharacter(text, caret_) - caret_);
        Changed();
      }
      break;
    case EditKey::SelectAll:
      anchor_ = 0;
      caret_ = text.size();
      break;
    case EditKey::Copy:
      if (caret_ != anchor_) Clipboard::SetText(SelectedText());
      break;
    case EditKey::Cut:
      if (caret_ == anchor_) break;
      Clipboard::SetText(SelectedText());
      EraseSelection();
      Changed();
      break;
    case EditKey::Paste: {
      // A one-line field takes the first line of what was copied.
      const std::string copied = Clipboard::GetText();
      AppendText(copied.substr(0, copied.find_first_of("\r\n")));
      break;
    }
  }
}

void InputField::SetText(const std::string& value) {
  text = characterLimit > 0 ? TakeCharacters(value, static_cast<size_t>(characterLimit)) : value;
  caret_ = anchor_ = text.size();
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
  if (!isFocused()) return text.empty() ? placeholder : text;
  const size_t caret = std::min(caret_, text.size()), anchor = std::min(anchor_, text.size());
  if (caret == anchor) return text.substr(0, caret) + "|" + text.substr(caret);
  // The selection between brackets, so that a person sees what typing will replace.
  const size_t from = std::min(caret, anchor), to = std::max(caret, anchor);
  return text.substr(0, from) + "[" + text.substr(from, to - from) + "]" + text.substr(to);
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
