#pragma once

#include "versions/ConflictDialog.h"

// A deleted base package had the new package's versionCode: may the devices
// that had upgraded to the deleted version upgrade to this one ("delup")?
class update_del : public ConflictChoiceDialog
{
    Q_OBJECT

public:
    // `request`: the release map with "checked" "1"; `differences`: {libdiff,
    // newperm}; `signatureMatch`: 0 when the signature differs.
    update_del(QMap<QString, QString> request, QList<QJsonArray> differences, int signatureMatch,
               QWidget* parent = nullptr);

public slots:
    void slot_cancel();
    void slot_ok();
};
