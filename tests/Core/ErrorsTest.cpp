/*
 * Checks that a CaseError caught as its TessikError base still gives its sentence through
 * message() and what(), and its case once a dynamic_cast has recovered the concrete type.
 */
#include "Core/Errors.h"

#include <gtest/gtest.h>

namespace {
enum class SampleError { broken, missing };
}

TEST(ErrorsTest, CaseErrorCarriesCaseAndSentence) {
  try {
    throw CaseError<SampleError>(SampleError::missing, QStringLiteral("Tessik can’t read this file."));
  } catch (const TessikError& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Tessik can’t read this file."));
    EXPECT_STREQ(e.what(), "Tessik can’t read this file.");
    const auto* typed = dynamic_cast<const CaseError<SampleError>*>(&e);
    ASSERT_NE(typed, nullptr);
    EXPECT_EQ(typed->kind(), SampleError::missing);
  }
}
