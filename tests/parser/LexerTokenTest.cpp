/*
 * Pins token kinds to their text, with and without the pt prefix, and two kinds to fixed numbers.
 */
#include <gtest/gtest.h>

#include "PasParser.Lexer.h"

TEST(TokenKinds, NamesComeFromTheOneList) {
  EXPECT_EQ(TokenKindText(ptBegin), u"Begin");
  EXPECT_EQ(TokenKindText(ptSemiColon), u"SemiColon");
  EXPECT_EQ(TokenKindName(ptXor), u"ptXor");
  EXPECT_EQ(TokenKindText(ptExperimental), u"Experimental");
  EXPECT_EQ(int(ptExperimental), 74);
  EXPECT_EQ(int(ptElseIfDirect), 91);
}
