// X logical font names turned into the slash-separated font description.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "lib/fontsel.h"

#include <vector>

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

// The catalogue: foundries, families, styles and sizes as the server lists
// them, aliases and scaled instances of scalable fonts left out.
TEST(FontCatalogue, FromServerNames) {
  const std::vector<std::string> names = {
      "-adobe-helvetica-bold-o-normal--17-120-100-100-p-92-iso8859-1",
      "-adobe-helvetica-bold-o-normal--12-120-75-75-p-69-iso8859-1",   // the same size again
      "-adobe-helvetica-bold-o-normal--8-80-75-75-p-50-iso8859-1",
      "-adobe-helvetica-bold-o-normal--24-240-75-75-p-138-iso8859-1",
      "-adobe-helvetica-medium-r-normal--10-100-75-75-p-56-iso8859-1",
      "-adobe-courier-medium-r-normal--0-0-0-0-m-0-iso8859-1",         // scalable
      "-adobe-courier-medium-r-normal--17-120-100-100-m-0-iso8859-1",  // a size of its own
      "-adobe-utopia-bold-r-normal--0-0-0-0-p-0-iso8859-1",
      "-adobe-utopia-bold-r-normal--0-0-0-0-p-90-iso8859-1",           // scaled: average width
      "-adobe-utopia-bold-r-normal--33-0-0-0-p-0-iso8859-1",           // scaled: pixel size
      "--fixed-medium-r-normal--13-120-75-75-c-70-iso8859-1",
      "-misc-fixed--r-normal--13-120-75-75-c-70-iso8859-1",            // no weight
      "fixed", "cursor",                                               // aliases
      "-misc-bad-name",
  };
  auto cat = FontselBuildCatalogue(names);
  std::string out;
  for (const auto &fo : cat)
    for (const auto &fa : fo.families)
      for (const auto &st : fa.styles) {
        out += fo.name + "/" + fa.name + "/" + st.label + ":";
        for (const auto &s : st.sizes) out += s + ",";
        out += "\n";
      }
  EXPECT_EQ(out,
            "/fixed/medium Roman normal:120,\n"
            "adobe/courier/medium Roman normal:0,120,\n"
            "adobe/helvetica/bold Oblique normal:80,120,240,\n"
            "adobe/helvetica/medium Roman normal:100,\n"
            "adobe/utopia/bold Roman normal:0,80,100,120,140,180,240,\n");
}

TEST(FontCatalogue, ResolutionOfThePatterns) {
  Fontdpi = 0;
  EXPECT_EQ(FontselDpi(), "*");
  Fontdpi = 75;
  EXPECT_EQ(FontselDpi(), "75");
  Fontdpi = 0;
}
