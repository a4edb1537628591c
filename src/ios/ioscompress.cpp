/*
 * Builds the iOS compression upload page over the caller's row vector, keeping a pointer and no
 * copy.
 */
#include "ios/ioscompress.h"

#include "foundation/widgets/my_model.h"

ioscompress::ioscompress(int lvl, int mainChid, my_model* model, QVector<item_data>* rows, QWidget* parent)
    : UploadListPage(model, parent)
    , m_lvl(lvl)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildUploadPage(QString());
}

void ioscompress::init()
{
    registerItemDataMetaTypes();
}
