#pragma once
// A one-line text entry. A tap focuses it; typed text (from the platform's text input) goes to
// the focused field at its caret, replacing what is selected; backspace and delete remove the
// selection or the character before or after the caret; the arrows, Home and End move the caret
// (with shift they select), and select-all, copy, cut and paste work through the clipboard; enter,
// or a tap elsewhere, ends editing. When the field has a Text among its children, it shows itself through that label;
// otherwise it draws its own text.
#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Math.h"
#include "platform/render/TextAnchor.h"
#include "platform/scene/Component.h"

namespace engine {

class InputField : public Behaviour<InputField> {
 public:
  std::string text;
  int characterLimit = 0;  // characters (not bytes); 0 is no limit
  bool interactable = true;
  std::string placeholder;
  float fontSize = 40;
  Color textColor{0.12f, 0.12f, 0.16f, 1};
  Color placeholderColor{0.45f, 0.47f, 0.55f, 1};
  TextAnchor alignment{HAlign::Left, VAlign::Middle};
  float padding = 24;  // reference pixels between the rectangle's sides and the text

  static InputField* Focused();
  bool isFocused() const { return Focused() == this; }
  void ActivateInputField();
  // Ends editing; the end-edit listeners hear the final text.
  void DeactivateInputField();

  enum class EditKey { Left, Right, Home, End, Delete, SelectAll, Copy, Cut, Paste };

  // Editing, as the platform reports it. Text past the limit is dropped; control characters
  // are ignored.
  void AppendText(const std::string& utf8);
  void Backspace();
  void Edit(EditKey key, bool shift = false);
  void SetText(const std::string& value);  // trimmed to the limit; no listeners run; caret at its end
  // The selected text ("" without a selection).
  std::string SelectedText() const;
  size_t CaretIndex() const { return caret_; }  // in bytes, at a character's start

  void AddEndEditListener(std::function<void(const std::string&)> listener);
  void AddValueChangedListener(std::function<void(const std::string&)> listener);

  // What is shown: the text with a caret while editing, else the text or the placeholder.
  std::string DisplayText() const;
  bool ShowsPlaceholder() const { return text.empty() && !isFocused(); }
  // The label among the descendants that shows the field, or null when it draws itself.
  class Text* Label() const;

  void LateUpdate() override;
  void OnDisable() override;
  void OnDestroy() override;
  void ReadFields(FieldReader& fields) override;

  static size_t CountCharacters(const std::string& utf8);

 private:
  void Changed();
  // Removes the selection; false when there was none.
  bool EraseSelection();
  void KeepCaretInText();
  size_t SelectionStart() const { return std::min(caret_, anchor_); }
  size_t SelectionEnd() const { return std::max(caret_, anchor_); }
  size_t caret_ = 0, anchor_ = 0;
  struct State {
    std::vector<std::function<void(const std::string&)>> endEdit, valueChanged;
    State() = default;
    State(const State&) {}
    State& operator=(const State&) { return *this; }
  };
  State state_;
};

}  // namespace engine
