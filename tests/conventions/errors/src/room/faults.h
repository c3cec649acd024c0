// A fixture of conventions.AFaultOfEachKindFailsTheErrorCheck: each kind of
// fault scripts/check_errors.sh must name.
#include <stdexcept>
#include <string>

struct OwnFault : public std::runtime_error {
  using std::runtime_error::runtime_error;
};

inline void Thrown() { throw std::runtime_error("bare"); }

bool Open(const std::string& path, std::string* error = nullptr);
