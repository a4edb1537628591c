#pragma once

#include <QString>
#include <QThread>

// Cuts the running upload's file into piece files and queues them, never
// more than kQueueSlots ahead of the consumers.
class Producer : public QThread
{
    Q_OBJECT

public:
    explicit Producer(QObject* parent = nullptr);

    QString name;

protected:
    void run() override;
};
