#pragma once
// bench-app: the program's start, its memory over long monitoring, and the
// cost of one drawing of the panel. Each part prints its own figures.
namespace nimbrel::bench {

// build/nimbrel as a real process, from exec to the first paint of the panel.
void FirstPaintFigures();
// The program monitoring a 1 kHz sample stream on the simulated board for
// `simulatedMinutes` of board time; resident memory along the way.
void MonitoringMemoryFigures(int simulatedMinutes);
// OnDraw on the program's drawing context, and the whole panel's paint.
void DrawTimeFigures();

} // namespace nimbrel::bench
