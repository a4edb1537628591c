/*
 * Fills the paging bar from the reply's own texts, converting them to numbers for the box alone.
 */
#include "jobs/RecordPaging.h"

#include "foundation/widgets/PageControls.h"

#include <QLabel>
#include <QSpinBox>

void showRecordPage(PageControls* paging, const QString& page, const QString& pageCount)
{
    paging->label()->setText(QStringLiteral("%1%2%3%4").arg(page, QStringLiteral("/"), pageCount, QStringLiteral("页")));
    QSpinBox* box = paging->pageBox();
    // The range comes first because setValue() clamps to it: "120" pages gives 1 to 120, "7" gives
    // 1 to 99.
    box->setRange(1, qMax(99, pageCount.toInt()));
    box->setValue(page.toInt());
}
