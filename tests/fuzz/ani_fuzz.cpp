// Fuzz target of animation files: any bytes read as an animation file (all
// three kinds, the older ones converted), every record split into fields
// and each field read as points (also stepped along as a sprite's path),
// rectangles, an area, a location, a region and a shapes record's pacing;
// the input itself, as text, goes through the same readers. Built
// with FUZZ_REPLAY it replays the files it is given.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "lib/msgfile.h"
#include "zoetra/anifile.h"
#include "zoetra/player.h"
#include "zoetra/playutil.h"
#include "tests/fuzz/fuzztmp.h"

static void read_fields(const char *shape_word, const char *text) {
  int n = 0;
  AniPoint *points = get_point_list(text, &n);
  for (int distance : {1, 12}) {
    int stepped = 0;
    std::free(animate_interpolate(points, n, distance, &stepped));
  }
  std::free(points);
  shapes_step_ms(text);
  shapes_total_ms(text);
  std::free(get_rectangles(text, &n));
  int w, h;
  get_area(text, &w, &h);
  AniPoint p;
  get_location(text, &p);
  if (Region r = get_region(shape_word, text)) XDestroyRegion(r);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  static std::string path;
  if (path.empty()) {
    // The run time's words, when the test environment names them.
    if (const char *dir = std::getenv("RUNSHOW_RUNTIME_DIR"))
      load_msg_file((std::string(dir) + "/system/cv_strings.slb").c_str());
    path = fuzztmp::dir().append("/ani_fuzz.").append(std::to_string(getpid())).append(".ani");
  }
  play_w = 640;
  play_h = 480;
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  AniRecord *chain = data_read_file(path.c_str());
  for (AniRecord *r = chain; r; r = r->next) {
    char *fields[20];
    int n = tool_content_parse(r, fields, 20);
    for (int i = 1; i < n; ++i) read_fields(fields[1], fields[i]);
  }
  data_destroy(chain);
  unlink(path.c_str());
  std::string text(reinterpret_cast<const char *>(data), size);
  for (const char *word : {"E", "R", "P"}) read_fields(word, text.c_str());
  return 0;
}

#include "tests/fuzz/fuzzmain.h"
