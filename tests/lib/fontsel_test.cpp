// X logical font names turned into the slash-separated font description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/fontsel.h"

TEST(BuildCVFontString, Table) {
  struct Case {
    const char *x_name, *want;
  };
  const Case cases[] = {
      {"-adobe-helvetica-bold-r-normal--14-140-75-75-p-77-iso8859-1", "Adobe/Helvetica/Bold/Roman/Normal/14"},
      {"-adobe-times-medium-i-normal--25-180-100-100-p-125-iso8859-1", "Adobe/Times/Medium/Italic/Normal/18"},
      {"-b&h-lucida-medium-o-normal-sans-12-125-75-75-p-71-iso8859-1", "B&h/Lucida/Medium/Oblique/Normal/12"},
      // An empty foundry is left out with its slash.
      {"--fixed-medium-r-semicondensed--13-120-75-75-c-60-iso8859-1", "Fixed/Medium/Roman/Semicondensed/12"},
      {"fixed", ""},   // an alias is no logical name
  };
  for (const Case &c : cases) {
    char buffer[CV_FONT_STRING_SIZE];
    std::memset(buffer, 'x', sizeof buffer);
    BuildCVFontString(c.x_name, buffer);
    EXPECT_STREQ(buffer, c.want) << c.x_name;
    EXPECT_EQ(buffer[CV_FONT_STRING_SIZE - 1], '\0');
  }
}
