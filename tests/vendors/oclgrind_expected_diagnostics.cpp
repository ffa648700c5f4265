// The Oclgrind diagnostics that the kernel-run table's cases cause by design:
// their own kernels use a buffer against its flags, or the user's mistake is
// the case. And two reports of Oclgrind's uninitialised-memory check that are
// wrong (Oclgrind 21.10): it holds a buffer made over host memory
// (CL_MEM_USE_HOST_PTR) for uninitialised, and a vector built from parts,
// (float2)(x, y), as well. Every other diagnostic fails its case.
#include "OclgrindDiagnostics.h"

#include <string>
#include <vector>

namespace {

const char kTransfers[] = "Transfers.bufferArgumentOfTheWord/";
const char kFailures[] = "QuorCLFailures.resultPrintedTextAndVFlag/";
const char kInjected[] = "InjectedFailures.queueIsFinishedAndNothingLeaks/";

const char kReadOfWriteOnly[] = "Invalid read from write-only buffer";
const char kWriteOfReadOnly[] = "Invalid write to read-only buffer";
const char kUninitialised[] = "Uninitialized value written to global memory";
const char kUnknownKernel[] = "Error:    CL_INVALID_KERNEL_NAME";
const char kBuildFailure[] = "Error:    CL_BUILD_PROGRAM_FAILURE";

std::vector<oclgrind::ExpectedDiagnostic> Table() {
    std::vector<oclgrind::ExpectedDiagnostic> table;
    auto add = [&table](const std::string& test, const char* text) { table.push_back({test, text}); };
    // The kernel records w, which a write-only word leaves uncopied, and
    // writes it even where the word makes it read-only.
    for (const char* word : {"word_0x02", "word_0x0A", "word_0x42"}) {
        add(std::string(kTransfers) + word, kReadOfWriteOnly);
        add(std::string(kTransfers) + word, kUninitialised);
    }
    for (const char* word : {"word_0x04", "word_0x44"}) add(std::string(kTransfers) + word, kWriteOfReadOnly);
    add("DataWaveChecks.eachWordGovernsItsOwnWave", kWriteOfReadOnly);
    // Oclgrind's mistakes: host memory (word 0x08, and the table's cases over
    // the waves' memory on a device that shares it), vectors built from parts.
    add(std::string(kTransfers) + "word_0x08", kUninitialised);
    for (const char* test : {"KernelResults.*/*_sharedHostMemory", "ArgumentCount.*/*_sharedHostMemory",
                             "KernelRuns.binaryFromQuorCLCompileRunsLikeTheSource/sharedHostMemory"})
        add(test, kUninitialised);
    for (const char* test : {"BufferPoolKeeps.secondRunBorrowsTheFirstRunsBuffers/word0x08",
                             "BufferPoolKeeps.secondRunBorrowsTheFirstRunsBuffers/word0x09",
                             "BufferPool.callsOfARunWithThePoolAndWithout",
                             "ArgumentRemarks.theSameWaveTwiceKeepsTheLastCopyAndSaysSoOnce"})
        add(test, kUninitialised);
    for (const char* type : {"complex_float32", "complex_float64", "complex_int16"})
        add(std::string("KernelResults.kernelOverOneWaveOfEachType/") + type + "_*", kUninitialised);
    // The injected failures that still run the kernel, whose third wave has word 0x08.
    for (const char* run : {"clCreateKernel_1", "clCreateBuffer_2", "clCreateBuffer_4", "clCreateBuffer_5",
                            "clEnqueueWriteBuffer_2", "clEnqueueReadBuffer_2", "clSetKernelArg_2",
                            "clEnqueueNDRangeKernel_1", "clEnqueueMapBuffer_3", "clEnqueueUnmapMemObject_1",
                            "clEnqueueUnmapMemObject_2", "clEnqueueUnmapMemObject_3", "clFinish_1"})
        add(std::string(kInjected) + run, kUninitialised);
    // The same kernel and waves, with a C++ exception thrown out of one call.
    add("LibraryExceptions.arePrintedWithTheCallAndAnswered1506/run_*", kUninitialised);
    // The user's mistakes, which OpenCL refuses.
    add(std::string(kFailures) + "unknown_kernel*", kUnknownKernel);
    add("Parameters.quietFromTheCommandLine", kUnknownKernel);
    add("Parameters.successSetsVFlagToZeroAfterAnEarlierError", kUnknownKernel);
    add(std::string(kFailures) + "build_error_prints_log_first", kBuildFailure);
    add("Parameters.realBuildLogIsPrintedWithCarriageReturns", kBuildFailure);
    // A failed build, run again to show that it is not kept.
    add("ProgramCache.aFailedBuildIsBuiltAndShownAgainUntilTheSourceIsFixed", kBuildFailure);
    add("ProgramCache.theCacheOffMakesEveryRunsCallsAndOnOnlyTheBuildAndKernelAreSkipped", kBuildFailure);
    // A wave too few and a wave too many, which OpenCL refuses.
    add("KeptKernels.aRunWithAWaveTooFewOrTooManyAnswersAsANewKernelWould", "Error:    CL_INVALID_KERNEL_ARGS");
    add("KeptKernels.aRunWithAWaveTooFewOrTooManyAnswersAsANewKernelWould", "Error:    CL_INVALID_ARG_INDEX");
    add(std::string(kFailures) + "srcb_not_a_binary", "Error:    CL_INVALID_BINARY");
    for (const char* size : {"wgrp_1e300", "wgrp_NaN", "wgrp_not_dividing"})
        add(std::string(kFailures) + size, "Error:    CL_INVALID_WORK_GROUP_SIZE");
    // The table of a new user's mistakes: those that Oclgrind refuses itself.
    const struct {
        const char* error;
        std::vector<const char*> cases;
    } mistakes[] = {
        {"Error:    CL_INVALID_ARG_SIZE",
         {"value_on_a_pointer", "buffer_on_a_scalar", "value_of_another_size", "declaration_not_told",
          "declaration_query_throws", "wave_name_not_told"}},
        {"Error:    CL_INVALID_BUFFER_SIZE", {"buffer_of_no_points"}},
        {"Error:    CL_INVALID_KERNEL_ARGS",
         {"too_few_waves", "quiet_run_keeps_its_lines", "parameter_count_not_told"}},
        {"Error:    CL_INVALID_ARG_INDEX", {"too_many_waves"}},
        {kUnknownKernel,
         {"misspelt_kernel", "kernel_names_not_told", "kernel_name_of_10000_characters", "kernel_name_with_line_ends",
          "program_of_200_kernels"}},
        {"Error:    CL_INVALID_WORK_GROUP_SIZE", {"work_group_not_dividing_the_global_size", "work_limits_not_told"}},
    };
    for (const auto& group : mistakes)
        for (const char* name : group.cases)
            add(std::string("ExplainedMistakes.printTheirCodeAndTheLineThatExplainsIt/") + name, group.error);
    return table;
}

const bool kRegistered = oclgrind::registerExpectedDiagnostics(Table());

}  // namespace
