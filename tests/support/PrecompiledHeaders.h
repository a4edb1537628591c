// The Qt headers that nearly every test program includes, compiled once for
// all of them (QtTest alone pulls in the whole of QtCore, and parsing it took
// most of each test's compile time). Only headers every test program can see
// belong here: the test programs reuse the one header that teststartup builds.
#include <QtTest>

// QCOMPARE that shows two texts that differ readable and in full.
#include "support/TextCompare.h"

#include <QCheckBox>
#include <QComboBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QNetworkReply>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>

#include <functional>
#include <memory>
