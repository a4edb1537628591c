/*
 * Lays out the small-package page at construction with an empty title text; the row types are
 * registered later, in init().
 */
#include "jobs/andriod_pack_win.h"

#include "foundation/widgets/my_model.h"

andriod_pack_win::andriod_pack_win(int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent)
    : UploadListPage(model, parent)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildUploadPage(QString());
}

void andriod_pack_win::init()
{
    registerItemDataMetaTypes();
}
