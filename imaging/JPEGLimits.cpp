#include "imaging/JPEGLimits.h"

#include <cstdlib>

namespace {

// Our messages, after libjpeg's own table.
constexpr int TooManyScans = 1000;
constexpr int TooMuchWork = 1001;
const char* const Messages[] = {
    "Too many scans: a picture may have at most %d",
    "Too many scans for a picture of this size: they would decode more than %d million blocks",
    nullptr,
};

// libjpeg's progress record with the work counted so far.
struct TLimitMonitor {
  jpeg_progress_mgr Pub;
  int CountedScan;      // the last scan whose blocks are counted
  std::uint64_t Blocks;  // blocks of the scans counted
};

[[noreturn]] void Stop(j_common_ptr Common, int Code, int Parameter) {
  Common->err->msg_code = Code;
  Common->err->msg_parm.i[0] = Parameter;
  (*Common->err->error_exit)(Common);
  // error_exit never returns; should one, the decoding must still stop.
  std::abort();
}

// The blocks one scan decodes: every block of each of its components.
std::uint64_t ScanBlocks(j_decompress_ptr Info) {
  std::uint64_t Blocks = 0;
  for (int C = 0; C < Info->comps_in_scan && C < MAX_COMPS_IN_SCAN; ++C)
    if (const jpeg_component_info* Comp = Info->cur_comp_info[C])
      Blocks += std::uint64_t(Comp->width_in_blocks) * Comp->height_in_blocks;
  return Blocks;
}

// libjpeg calls this before it decodes each row of blocks; a new scan is
// counted whole before its first row.
void Monitor(j_common_ptr Common) {
  if (!Common->is_decompressor) return;
  auto Info = reinterpret_cast<j_decompress_ptr>(Common);
  auto* M = reinterpret_cast<TLimitMonitor*>(Common->progress);
  if (Info->input_scan_number > MaxJPEGScans) Stop(Common, TooManyScans, MaxJPEGScans);
  if (Info->input_scan_number <= M->CountedScan) return;
  M->CountedScan = Info->input_scan_number;
  M->Blocks += ScanBlocks(Info);
  if (M->Blocks > MaxJPEGBlockScans) Stop(Common, TooMuchWork, int(MaxJPEGBlockScans / 1000000));
}

std::uint64_t RoundUp(std::uint64_t Value, std::uint64_t Step) {
  return Step ? (Value + Step - 1) / Step * Step : Value;
}

}  // namespace

void LimitJPEGDecompress(j_decompress_ptr Info) {
  auto Common = reinterpret_cast<j_common_ptr>(Info);
  auto* M = static_cast<TLimitMonitor*>((*Info->mem->alloc_small)(Common, JPOOL_PERMANENT, sizeof(TLimitMonitor)));
  *M = TLimitMonitor{};
  M->Pub.progress_monitor = Monitor;
  Info->progress = &M->Pub;
  Info->err->addon_message_table = Messages;
  Info->err->first_addon_message = TooManyScans;
  Info->err->last_addon_message = TooMuchWork;
  Info->mem->max_memory_to_use = long(PictureBudget);
}

bool IsJPEGLimitMessage(int Code) { return Code == TooManyScans || Code == TooMuchWork; }

std::uint64_t JPEGWorkingBytes(j_decompress_ptr Info) {
  std::uint64_t Bytes = 0;
  if (jpeg_has_multiple_scans(Info) || Info->buffered_image) {
    for (int C = 0; C < Info->num_components; ++C) {
      const jpeg_component_info& Comp = Info->comp_info[C];
      Bytes += RoundUp(Comp.width_in_blocks, std::uint64_t(Comp.h_samp_factor)) *
               RoundUp(Comp.height_in_blocks, std::uint64_t(Comp.v_samp_factor)) * sizeof(JBLOCK);
    }
  }
  if (Info->quantize_colors && Info->two_pass_quantize && Info->out_color_components == 3)
    Bytes += std::uint64_t(Info->output_width) * Info->output_height * 3;
  return Bytes;
}
