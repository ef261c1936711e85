// A second start of the program hands over to the first and ends.
#include "app/main/single_instance.h"

#include <QCoreApplication>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

namespace orvex::testing {
namespace {

TEST(SingleInstance, ASecondStartWakesTheFirst) {
    const QString key = QUuid::createUuid().toString();
    SingleInstance first(key);
    EXPECT_FALSE(first.ActivateOther()); // nobody there yet
    ASSERT_TRUE(first.Listen());
    QStringList requests;
    QObject::connect(&first, &SingleInstance::activationRequested,
                     [&](const QString& file) { requests << file; });

    SingleInstance second(key);
    EXPECT_TRUE(second.ActivateOther());
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.size() == 1; }, 2000));
    EXPECT_EQ(requests.value(0), QString());

    // A start with a file (a double click in the file manager) hands the file over.
    SingleInstance third(key);
    EXPECT_TRUE(third.ActivateOther(QStringLiteral("/home/u/My Banks/bank 1.syx")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return requests.size() == 2; }, 2000));
    EXPECT_EQ(requests.value(1), QStringLiteral("/home/u/My Banks/bank 1.syx"));

    // Another configuration is another program.
    SingleInstance other(key + "-other");
    EXPECT_FALSE(other.ActivateOther());
}

} // namespace
} // namespace orvex::testing
