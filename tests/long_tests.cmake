# CTest starts tests in the order they were declared until a build has timed a run of its own, so
# on a machine with few cores a suite ended waiting on its longest tests, declared late. These
# start first (a COST above every other test's); the list is the longest ones of a sanitizer run
# on 2 cores and of the s390x run under qemu; a name that no longer exists is ignored.
set(vost_long_tests
    inflate_stream.equals_puff_on_every_stream_however_cut
    zlib_inflate_stream.equals_zlib_decompress_however_cut
    zip_writer.more_than_65535_entries_take_the_zip64_end_record
    zip_writer.threads_1_and_8_read_back_identically
    zip_writer.bytes_are_copied_and_the_memory_in_flight_bounded
    deflate_stream.any_cuts_and_flushes_decode_to_the_input
    fp.matches_the_c_locale_on_random_values
    gzip_writer.streamed_members_decode_on_any_threads)
set_tests_properties(${vost_long_tests} PROPERTIES COST 1000)
