/* The default window icon, linked in as raw PNG bytes. */
  .section .rodata
  .global tallyvine_default_icon
  .global tallyvine_default_icon_end
  .balign 16
tallyvine_default_icon:
  .incbin ICON_PATH
tallyvine_default_icon_end:
  .byte 0
  .section .note.GNU-stack,"",@progbits
