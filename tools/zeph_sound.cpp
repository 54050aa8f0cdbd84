// zeph_sound: synthesises a sound effect of the default data as a WAV file.
//
//   zeph_sound <effect> -o out.wav [--rate 22050]     (--help lists the effects)
#include <string>

#include "tools/tool_main.h"
#include "tools/wav_synth.h"

using namespace ztools;

int main(int argc, char** argv) {
  const std::string tool = "zeph_sound";
  Args a(argc, argv);
  std::string name, out, v;
  // Unless --rate names a value that ParseInt accepts, the rate stays kEffectRate.
  int rate = kEffectRate;
  while (!a.Empty()) {
    std::string opt = a.Next();
    if (opt == "-o") {
      // A missing value after -o ends the run with status 2, while a bad --rate goes through Fail
      // instead.
      if (!a.Value(opt, out)) return 2;
    } else if (opt == "--rate") {
      if (!a.Value(opt, v) || !ParseInt(v, rate)) return Fail(tool, "bad --rate");
    } else if (opt == "--help") {
      for (const std::string& e : EffectNames()) std::printf("%s\n", e.c_str());
      return 0;
    } else if (!opt.empty() && opt[0] == '-') {
      return Fail(tool, "unknown option " + opt);
    } else {
      // Every word without a leading '-' becomes the effect name, so when several are given only
      // the last one counts.
      name = opt;
    }
  }
  if (name.empty() || out.empty()) return Fail(tool, "usage: zeph_sound <effect> -o out.wav [--rate N] (--help lists the effects)");
  std::vector<int16_t> samples;
  std::string error;
  // A failed synthesis returns here, before any output file is written.
  if (!SynthEffect(name, rate, samples, &error)) return Fail(tool, error);
  // The same rate goes to SynthEffect and EncodeWav, so the samples are encoded at the rate they
  // were made for.
  if (!WriteFileBytes(out, EncodeWav(samples, rate), &error)) return Fail(tool, error);
  return 0;
}
