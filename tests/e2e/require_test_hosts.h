#pragma once

#include "test_hosts.h"

#include <gtest/gtest.h>

// Under scripts/test the hosts must be available; a hand run elsewhere may skip.
#define REQUIRE_TEST_HOSTS()                                                                                           \
    do {                                                                                                               \
        const QString why = ::loomtide::e2e::testHostsUnavailableReason();                                             \
        if (!why.isEmpty()) {                                                                                          \
            if (qEnvironmentVariableIsSet("LOOMTIDE_IN_TEST_NAMESPACE")) FAIL() << why.toStdString();                  \
            GTEST_SKIP() << why.toStdString();                                                                         \
        }                                                                                                              \
    } while (0)
