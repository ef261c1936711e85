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
    int woken = 0;
    QObject::connect(&first, &SingleInstance::activationRequested, [&] { ++woken; });

    SingleInstance second(key);
    EXPECT_TRUE(second.ActivateOther());
    EXPECT_TRUE(QTest::qWaitFor([&] { return woken == 1; }, 2000));

    // Another configuration is another program.
    SingleInstance other(key + "-other");
    EXPECT_FALSE(other.ActivateOther());
}

} // namespace
} // namespace orvex::testing
