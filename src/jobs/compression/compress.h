#pragma once

#include "jobs/JobUploadPage.h"

#include <QMap>
#include <QString>
#include <QVector>

class my_model;

// The Unity or Cocos resource-compression page (one class for both). The
// configuration names the page's job script ("Url"), its save action
// ("Action", also the save's tag) and its location line ("Title"). State
// codes: 6 compressing, 7 compressed, 8 compression failed, then 11, 12, 13
// for the result's download; 21 when the job's state cannot be learnt.
// Refusals show no box: 查看 shows the text kept for the row. A row that
// ended without its result after it was saved (21, 13) is told in a box too,
// with its note: where the job is found, and that choosing the file again
// starts a new try.
class compress : public JobUploadPage
{
    Q_OBJECT

public:
    static constexpr int kCocosPart = 4;
    static constexpr int kUnityPart = 5;
    static constexpr int kPollIntervalMs = 8000;

    compress(QMap<QString, QString> config, int chid, my_model* model, QVector<item_data>* rows,
             QWidget* parent = nullptr);

    // Sets the page up for its kind: 4 Cocos, 5 Unity (the upload part code).
    // Starts the upload timer; the poll timer starts with the first check answer.
    void init(int type);

    int part() const { return m_type; }
    QString scriptUrl() const { return m_config.value(QStringLiteral("Url")); }

    static QMap<QString, int> stateMap();

protected:
    QString uploadPart() const override { return QString::number(m_type); }
    JobRequest saveRequest(const QString& fid) const override;
    QString saveUrl() const override { return scriptUrl(); }
    int savedState() const override;
    void refused(int row, const QString& msg) override;
    void checkAnswered() override;
    void reported(int row, int state, const QString& msg) override;
    void viewRow(int row) override;

private:
    QMap<QString, QString> m_config;
    int m_type = 0;
};
