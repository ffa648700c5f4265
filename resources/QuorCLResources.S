/* The module's resources for the host, ID 1100, in the section the host reads
   from the module file: per entry a 4-byte type, the ID and the data size as
   32-bit little-endian numbers, then the data; a zero type ends the list. */
        .section .quor_resources,"a"

        .ascii "ZEBI"                 /* module information */
        .4byte 1100, 2f - 1f
1:      .2byte 4
        .zero 6
        .2byte 600                    /* minimum host version */
2:
        .ascii "ZEBC"                 /* operations, each with category 0x8062 */
        .4byte 1100, 2f - 1f
1:      .asciz "QuorCL"
        .2byte 0x8062
        .asciz "QuorCLCompile"
        .2byte 0x8062
        .asciz "QuorCLInfo"
        .2byte 0x8062
        .byte 0
2:
        .ascii "STR#"                 /* error messages of codes 10001, 10002 */
        .4byte 1100, 2f - 1f
1:      .asciz "QuorCL requires Quor Pro 6.0 or later."
        .asciz "OpenCL returned an error (see command line output)"
        .byte 0
2:
        .4byte 0

        .section .note.GNU-stack,"",%progbits
