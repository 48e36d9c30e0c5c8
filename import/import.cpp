#include "import/import.h"

namespace vostrel {

void IMPORT() {}

}  // namespace vostrel
