/*
 * Builds the iOS subpackaging upload page over a row vector that it points to and doesn't copy.
 */
#include "ios/ios_make_package.h"

#include "foundation/widgets/my_model.h"

ios_make_package::ios_make_package(int lvl, int mainChid, my_model* model, QVector<item_data>* rows,
                                   QWidget* parent)
    : UploadListPage(model, parent)
    , m_lvl(lvl)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildUploadPage(QString());
}

void ios_make_package::init()
{
    // Qt can't queue a signal whose argument types aren't registered.
    registerItemDataMetaTypes();
}
