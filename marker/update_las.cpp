#include "marker/update_las.h"

namespace vostrel {

void UPDATE_LAS() {}
void LASTM(const Text&) {}

}  // namespace vostrel
