// One full paint of the cross-connection schematic as the control does it
// (fonts made, every line, frame and text drawn) on a 683 x 650 image, beside
// the same drawing recorded without painting, which is what the layout costs.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>

#include <cstdlib>

#include "cc_schematic.h"
#include "dlg_draw.h"
#include "resource.h"

namespace {

void BM_SchematicPaint(benchmark::State& state) {
  CDlgDraw control;
  control.m_group = 3;
  control.m_reserveMode = 1;
  QImage image(683, 650, QImage::Format_ARGB32_Premultiplied);
  for (auto _ : state) {
    image.fill(Qt::white);
    CPaintingDC dc(&image);
    control.Paint(dc);
  }
}
BENCHMARK(BM_SchematicPaint)->Unit(benchmark::kMicrosecond);

class Counter : public Lib_Schematic::ICanvas {
 public:
  void Line(Lib_Schematic::Point, Lib_Schematic::Point) override { ++count; }
  void Frame(Lib_Schematic::Point, Lib_Schematic::Point) override { ++count; }
  void Text(Lib_Schematic::Point, Lib_Schematic::Font, int, const CString&) override { ++count; }
  int TextWidth(Lib_Schematic::Font, const CString& text) override { return 7 * text.GetLength(); }
  int count = 0;
};

void BM_SchematicLayoutOnly(benchmark::State& state) {
  const Lib_Schematic::Texts texts = Lib_Schematic::Texts::Load();
  for (auto _ : state) {
    Counter counter;
    Lib_Schematic::Draw(counter, 3, 1, texts);
    benchmark::DoNotOptimize(counter.count);
  }
}
BENCHMARK(BM_SchematicLayoutOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication qt(argc, argv);
  Lib_Resource::Install();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
