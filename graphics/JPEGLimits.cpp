/*
 * Keeps libjpeg decoding within bounds: LimitJPEGDecompress, called after the decompressor is
 * created, installs a progress monitor that ends decoding once the scan number passes
 * MaxJPEGScans, registers that error's message, and caps libjpeg's memory at PictureBudget;
 * JPEGWorkingBytes estimates what libjpeg holds besides the output, once output dimensions are
 * known.
 */
#include "graphics/JPEGLimits.h"

#include "platform/core/SysUtils.h"

namespace {

// Our one message, after libjpeg's own table.
constexpr int TooManyScans = 1000;
const char* const Messages[] = {"Too many scans: a picture may have at most %d", nullptr};

void Monitor(j_common_ptr Common) {
  if (!Common->is_decompressor) return;
  auto Info = reinterpret_cast<j_decompress_ptr>(Common);
  if (Info->input_scan_number <= MaxJPEGScans) return;
  // The code sits in the add-on range set below, so format_message finds the text with the limit
  // as %d.
  Common->err->msg_code = TooManyScans;
  Common->err->msg_parm.i[0] = MaxJPEGScans;
  (*Common->err->error_exit)(Common);
}

std::uint64_t RoundUp(std::uint64_t Value, std::uint64_t Step) {
  // Step zero leaves Value unchanged; for example, 13 in steps of 2 gives 14.
  return Step ? (Value + Step - 1) / Step * Step : Value;
}

}  // namespace

void LimitJPEGDecompress(j_decompress_ptr Info) {
  auto Common = reinterpret_cast<j_common_ptr>(Info);
  auto* Progress = static_cast<jpeg_progress_mgr*>(
      (*Info->mem->alloc_small)(Common, JPOOL_PERMANENT, sizeof(jpeg_progress_mgr)));
  *Progress = jpeg_progress_mgr{};
  Progress->progress_monitor = Monitor;
  Info->progress = Progress;
  Info->err->addon_message_table = Messages;
  Info->err->first_addon_message = TooManyScans;
  Info->err->last_addon_message = TooManyScans;
  Info->mem->max_memory_to_use = long(PictureBudget);
}

std::uint64_t JPEGWorkingBytes(j_decompress_ptr Info) {
  std::uint64_t Bytes = 0;
  // Files of several scans keep every component's coefficient blocks, padded to whole sampling
  // units.
  if (jpeg_has_multiple_scans(Info) || Info->buffered_image) {
    for (int C = 0; C < Info->num_components; ++C) {
      const jpeg_component_info& Comp = Info->comp_info[C];
      Bytes += RoundUp(Comp.width_in_blocks, std::uint64_t(Comp.h_samp_factor)) *
               RoundUp(Comp.height_in_blocks, std::uint64_t(Comp.v_samp_factor)) * sizeof(JBLOCK);
    }
  }
  // Two-pass quantizing of three components is counted at three bytes per output pixel.
  if (Info->quantize_colors && Info->two_pass_quantize && Info->out_color_components == 3)
    Bytes += std::uint64_t(Info->output_width) * Info->output_height * 3;
  return Bytes;
}
