#pragma once
// What a named message carries: a whole number (the default, 0), a text or a scene object.
// An object is held weakly: once it is destroyed, Object() gives null while the argument still
// says it was an object, so a receiver can tell "no object any more" from "not an object".
#include <memory>
#include <string>
#include <utility>
#include <variant>

namespace engine {

class GameObject;

class MessageArgument {
 public:
  enum class Kind { Number, Text, Object };

  MessageArgument() = default;
  MessageArgument(int number) : value_(number) {}
  MessageArgument(std::string text) : value_(std::move(text)) {}
  MessageArgument(const char* text) : value_(std::string(text ? text : "")) {}
  MessageArgument(const std::shared_ptr<GameObject>& object) : value_(std::weak_ptr<GameObject>(object)) {}
  MessageArgument(GameObject* object);

  Kind kind() const { return static_cast<Kind>(value_.index()); }
  bool IsNumber() const { return kind() == Kind::Number; }
  bool IsText() const { return kind() == Kind::Text; }
  bool IsObject() const { return kind() == Kind::Object; }

  // Each is the value of its kind, and the empty value (0, "", null) for another kind.
  int Number() const;
  const std::string& Text() const;
  // Null when destroyed since.
  std::shared_ptr<GameObject> Object() const;

  // Same kind and value; objects compare by identity, a destroyed one equal to no object.
  bool operator==(const MessageArgument& other) const;

 private:
  std::variant<int, std::string, std::weak_ptr<GameObject>> value_{0};
};

}  // namespace engine
