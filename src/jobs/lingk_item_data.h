#pragma once

#include <QMetaType>
#include <QString>

// One package queued on the linkage page, which chains small package,
// hardening and hot update: where it is, for which channel, and which steps
// it goes through. A plain value kept in link_mymodel's vector.
class lingk_item_data
{
public:
    QString getFilePath() const { return filePath; }
    QString getFileName() const { return fileName; }
    QString getChid() const { return chid; }
    QString getMd5() const { return md5; }
    QString getOption() const { return option; }
    QString getAction() const { return action; }
    void setFilePath(const QString& value) { filePath = value; }
    void setFileName(const QString& value) { fileName = value; }
    void setChid(const QString& value) { chid = value; }
    void setMd5(const QString& value) { md5 = value; }
    void setOption(const QString& value) { option = value; }
    void setAction(const QString& value) { action = value; }

    QString filePath = QStringLiteral("");
    QString fileName = QStringLiteral("");
    QString chid = QStringLiteral("");
    QString md5 = QStringLiteral("");
    QString option = QStringLiteral("");   // linkage steps: "1", "2" or "1+2"
    QString action = QStringLiteral("");   // the first step's action
};

Q_DECLARE_METATYPE(lingk_item_data)
