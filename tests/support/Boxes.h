#pragma once

#include "support/ModalAnswerer.h"

#include <QList>
#include <QString>
#include <QStringList>

// Answers exactly the boxes a test expects, the next with `buttons` in turn
// (QMessageBox::NoButton leaves a box for the code to take down), and notes
// what each said ("title: text"):
//
//     Boxes boxes(Boxes::ok(2));
//     page.search();
//     QCOMPARE(boxes.shown(), (QStringList {"提示: 渠道名称不能为空", "提示: Clientchid不能为空"}));
//
// A box beyond them fails the test as it comes (the stray-box guard), so a
// test that reads only the first box still sees a second; one of them that
// never came fails it when the object goes, whatever the test read.
class Boxes
{
public:
    explicit Boxes(const QList<int>& buttons = {});

    // `count` boxes answered with OK.
    static QList<int> ok(int count);

    QStringList shown() const { return m_shown; }
    // The texts only, without their titles.
    QStringList texts() const;
    QString error() const { return m_answer.error(); }

private:
    ModalAnswerer m_answer;
    QStringList m_shown;
};
