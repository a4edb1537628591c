/*
 * Registers the row type and its vector with Qt's meta-type system.
 */
#include "foundation/widgets/item_data.h"

void registerItemDataMetaTypes()
{
    qRegisterMetaType<item_data>("item_data");
    qRegisterMetaType<QVector<item_data>>("QVector<item_data>");
}
