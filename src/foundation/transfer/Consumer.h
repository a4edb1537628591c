#pragma once

#include <QString>
#include <QThread>

// Takes pieces from the queue and uploads each through the running upload's
// Http object until every piece of the upload has been claimed.
class Consumer : public QThread
{
    Q_OBJECT

public:
    // `name` is "Consumer" followed by the consumer's number.
    explicit Consumer(const QString& name, QObject* parent = nullptr);

    QString name;

signals:
    // Emitted by the consumer that claims the upload's last piece.
    void finishSig();

protected:
    void run() override;
};
