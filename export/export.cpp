#include "export/export.h"

namespace vostrel {

void EXPORT() {}

}  // namespace vostrel
