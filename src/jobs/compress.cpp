/*
 * Lays out a compression page titled from its configuration, with empty text if "Title" is
 * missing; the kind stays 0 until init() sets it.
 */
#include "jobs/compress.h"

#include "foundation/widgets/my_model.h"

compress::compress(QMap<QString, QString> config, int mainChid, my_model* model, QVector<item_data>* rows,
                   QWidget* parent)
    : UploadListPage(model, parent)
    , m_config(config)
    , m_mainChid(mainChid)
    , m_rows(rows)
{
    buildUploadPage(m_config.value(QStringLiteral("Title")));
}

void compress::init(int part)
{
    m_part = part;
    registerItemDataMetaTypes();
}
