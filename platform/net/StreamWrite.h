#pragma once
// One put or patch of a listener's stream, as read from its data: where below the listened
// place it goes, and the value, already split into its members.
#include <string>
#include <vector>

#include "platform/services/DataSnapshot.h"

namespace engine::net {

struct StreamWrite {
  enum class Kind { Put, Patch };
  enum class Shape { Scalar, Object, Array };

  Kind kind = Kind::Put;
  std::string path;  // "/", "/17", "/17/name"
  Shape shape = Shape::Scalar;
  // Object: its members in the order sent (a repeated name stays repeated); Array: its elements,
  // keyed "0", "1", ... Each value is compact JSON text: the bytes sent, less the white space
  // between tokens.
  std::vector<DataSnapshot::Child> members;
  std::vector<int> memberDepths;  // how deep each member's value nests (a number: 0, [1]: 1)
  std::string scalar;             // Scalar: the value's text ("null", "17", "\"text\"")
  int depth = 0;                  // how deep the whole value nests
};

}  // namespace engine::net
