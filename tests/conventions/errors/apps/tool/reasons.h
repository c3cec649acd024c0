// A fixture of conventions.AFaultOfEachKindFailsTheErrorCheck: an
// out-parameter for the reason in an application header, and what passes.
#include <string>

#include "platform/data/error.h"

bool Apply(const std::string& archive, std::string *reason);
corvid::Status Start();
// Not a failure's reason: a note beside a result.
int Frame(const std::string& picture, std::string* note);
int Paint(const std::string& map, std::string* terrain);
