/*
 * Registers FastenItem with Qt's meta-type system during static initialisation.
 */
#include "jobs/hardening/FastenItem.h"

namespace {

const int kFastenItemMetaType = qRegisterMetaType<FastenItem>("FastenItem");

} // namespace
