#pragma once

#include "foundation/widgets/UploadListPage.h"
#include "foundation/widgets/item_data.h"

#include <QMap>
#include <QString>
#include <QVector>

class my_model;

// The Unity or Cocos resource-compression page (one class for both). The
// configuration names the page's job script ("Url"), its save action
// ("Action") and its location line ("Title"). The upload and the state
// poller come with the server-side jobs.
class compress : public UploadListPage
{
    Q_OBJECT

public:
    compress(QMap<QString, QString> config, int mainChid, my_model* model, QVector<item_data>* rows,
             QWidget* parent = nullptr);

    // Sets the page up for its kind: 4 Cocos, 5 Unity (the upload part code);
    // sends nothing.
    void init(int part);

    static constexpr int kCocosPart = 4;
    static constexpr int kUnityPart = 5;

    int part() const { return m_part; }
    QString scriptUrl() const { return m_config.value(QStringLiteral("Url")); }

private:
    QMap<QString, QString> m_config;
    int m_mainChid;
    QVector<item_data>* m_rows;
    int m_part = 0;
};
