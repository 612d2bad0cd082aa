// Environment variables for tests, set where the code under test reads them:
// through the system's own table on Windows (the C run-time keeps a copy that
// does not follow it), through setenv elsewhere.
#pragma once
#include <string>

// Sets the variable; a null value removes it.
void SetVariable(const char* name, const char* value);
// The variable's value; "" when it is not set.
std::string Variable(const char* name);

// Puts a variable back as it was when the scope ends.
class SavedVariable {
 public:
  explicit SavedVariable(const char* name);
  ~SavedVariable();
  SavedVariable(const SavedVariable&) = delete;
  SavedVariable& operator=(const SavedVariable&) = delete;

 private:
  const char* name_;
  bool had_;
  std::string value_;
};
