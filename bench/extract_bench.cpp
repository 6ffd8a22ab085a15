// Time of the site grabber's link extraction on pages of a little over 4 MiB (the most a crawl reads of a
// page): a file listing with anchors, images and markup, the same with anchors that never close, an article
// with a link in each paragraph, text without any link, and one link of invalid UTF-8 as long as the page.
// Medians of several runs, of wall time and of the CPU time of all threads (big pages are worked on by
// several).
//
// extract_bench --help tells the arguments.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_args.h"
#include "bench_timing.h"
#include "page_links.h"

using namespace yorv::engine;
using clk = std::chrono::steady_clock;

namespace {

using yorv::bench::median;

const char *const usage_text = "usage: extract_bench [--runs N]\n"
                               "Times extract_page_links on five pages of a little over 4 MiB, N runs each\n"
                               "(1 to 1000, 11 by default), and prints the medians.\n";

double cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

constexpr size_t page_size = (size_t(4) << 20) + 1;

std::string listing_page(bool closed) {
  std::string html = "<!doctype html><html><head><title>Files</title>"
                     "<link rel=\"stylesheet\" href=\"/static/site.css\">"
                     "<script src=\"/static/site.js\"></script></head><body><h1>Files</h1>\n";
  for (size_t i = 0; html.size() < page_size; ++i) {
    const std::string n = std::to_string(100000 + i);
    html += "<div class=\"item\"><a href=\"/files/d" + std::to_string(i % 50) + "/report-" + n +
            ".pdf\" title=\"Report " + n + "\">Report <b>" + n + "</b> &amp; notes" + (closed ? "</a>" : "") +
            " <img src=\"/thumbs/" + n +
            ".jpg\" alt=\"\"> <span class=\"size\">1.2 MB</span>\n"
            "<p>Quarterly figures, notes and the appendix of part " +
            n + ", with the tables as they were sent.</p></div>\n";
  }
  return html + "</body></html>\n";
}

std::string article_page() {
  std::string html = "<!doctype html><html><head><title>Notes</title></head><body><article>\n";
  for (size_t i = 0; html.size() < page_size; ++i)
    html +=
        "<p>Paragraph " + std::to_string(i) +
        " of a long article: running text with <em>some markup</em>, an entity or two &amp; the "
        "like, as pages of prose carry them, and in each paragraph one link to <a href=\"/notes/part-" +
        std::to_string(i) +
        ".html\">another part</a> of the text, so that a page of 4 MiB holds a few "
        "thousand links in all. The rest is words: lorem ipsum dolor sit amet, consectetur adipiscing "
        "elit, sed do eiusmod tempor incididunt ut labore et dolore magna aliqua; ut enim ad minim veniam, "
        "quis nostrud exercitation ullamco laboris nisi ut aliquip ex ea commodo consequat. Duis aute irure "
        "dolor in reprehenderit in voluptate velit esse cillum dolore eu fugiat nulla pariatur.</p>\n";
  return html + "</article></body></html>\n";
}

std::string plain_text_page() {
  std::string html = "<html><body><pre>\n";
  while (html.size() < page_size)
    html += "The quick brown fox jumps over the lazy dog; a line of plain text with no link in it.\n";
  return html + "</pre></body></html>\n";
}

// One anchor whose address is the whole page, in bytes that are not UTF-8.
std::string hostile_page() {
  std::string html = "<html><body><a href=\"http://site.test/";
  while (html.size() < page_size - 16)
    html += "\xff\xfe";
  return html + "\">x</a></body></html>";
}

} // namespace

int main(int argc, char **argv) {
  int runs = 11;
  using yorv::bench::bad_arguments;
  for (int i = 1; i < argc; ++i)
    if (yorv::bench::is_help(argv[i]))
      return yorv::bench::help(usage_text);
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a != "--runs")
      return bad_arguments(usage_text, "unknown argument: " + a);
    if (i + 1 >= argc)
      return bad_arguments(usage_text, "--runs needs a value");
    const auto v = yorv::bench::number<int>(argv[++i], 1, 1000);
    if (!v)
      return bad_arguments(usage_text, std::string("--runs takes a number from 1 to 1000, not ") + argv[i]);
    runs = *v;
  }
  struct Page {
    const char *name;
    std::string html;
  } pages[] = {
      {"file listing (anchors, images, markup)", listing_page(true)},
      {"the same listing, anchors never closed", listing_page(false)},
      {"an article, a link every KiB or so", article_page()},
      {"plain text, no links", plain_text_page()},
      {"one link of bytes that are not UTF-8", hostile_page()},
  };
  std::printf("| page | size | links | wall, median | fastest | CPU, median |\n|---|---|---|---|---|---|\n");
  for (const auto &page : pages) {
    std::vector<double> wall, cpu;
    size_t links = 0;
    for (int r = 0; r < runs; ++r) {
      const auto t0 = clk::now();
      const double c0 = cpu_ms();
      links = extract_page_links(page.html, "http://site.test/files/index.html").size();
      cpu.push_back(cpu_ms() - c0);
      wall.push_back(std::chrono::duration<double, std::milli>(clk::now() - t0).count());
    }
    std::printf("| %s | %.2f MiB | %zu | %.1f ms | %.1f ms | %.1f ms |\n", page.name,
                page.html.size() / 1048576.0, links, median(wall),
                *std::min_element(wall.begin(), wall.end()), median(cpu));
  }
  return 0;
}
