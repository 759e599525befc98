/*
 * Keeps controls in a map by name, with their creation order beside it; operator[] and Repaint add
 * an unknown name, find does not.
 */
#include "support/form.h"

namespace tvk {

Control& Form::operator[](std::string_view name) {
  auto it = controls_.find(name);
  if (it == controls_.end()) {
    it = controls_.emplace(std::string(name), Control{}).first;
    it->second.name = std::string(name);
    order_.emplace_back(name);
  }
  return it->second;
}

const Control* Form::find(std::string_view name) const {
  auto it = controls_.find(name);
  return it == controls_.end() ? nullptr : &it->second;
}

void Form::Repaint(std::string_view name) {
  Control& c = (*this)[name];
  ++c.repaints;
  // An empty std::function throws when called, so without a listener only the count changes.
  if (onRepaint) onRepaint(c);
}

}  // namespace tvk
