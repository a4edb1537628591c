/*
 * Passes the parent to QStandardItemModel and adds no behaviour.
 */
#include "ios/mhot_model.h"

mhot_model::mhot_model(QObject* parent)
    : QStandardItemModel(parent)
{
}
