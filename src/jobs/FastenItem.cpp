/*
 * Registers FastenItem by name with Qt's meta-type system at static initialisation.
 */
#include "jobs/FastenItem.h"

namespace {

const int kFastenItemMetaType = qRegisterMetaType<FastenItem>("FastenItem");

} // namespace
