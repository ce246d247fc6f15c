# A tool of the DOS keyboard tests, CTRLBRK.COM: a resident program that
# gives DOSBox 0.74 the PC BIOS's Ctrl-Break. DOSBox's keyboard sends
# Ctrl+Pause as the Pause key's bytes (E1 1D 45, let go as E1 9D C5), and its
# BIOS, unlike a PC's, does nothing with them while Ctrl is held. Hooked into
# the keyboard intercept (int 15h, AH=4Fh), which the BIOS's keyboard
# interrupt calls with every byte, this takes the Pause key's bytes out of
# the BIOS's way and, when Ctrl is held, does what a PC's BIOS does for
# Ctrl-Break: empties the keyboard buffer, puts the word 0000h in it, sets
# the break flag (bit 7 of 0040:0071) and calls int 1Bh.
# Pause without Ctrl is taken away too: a test machine never pauses.
        .code16
        .text
        .globl _start
_start:
        jmp     install

old15:  .word   0, 0
pending:
        .byte   0               # bytes still to come of the Pause key's three

hook15:
        cmpb    $0x4f, %ah
        jne     chain
        cmpb    $0, %cs:pending
        jne     inkey
        cmpb    $0xe1, %al
        jne     chain
        movb    $2, %cs:pending
        jmp     taken
inkey:
        decb    %cs:pending
        jnz     taken
        cmpb    $0x45, %al      # the press's last byte (the release ends C5)
        jne     taken
        push    %ds
        push    %ax
        push    %bx
        movw    $0x40, %ax
        movw    %ax, %ds
        testb   $0x04, 0x17     # Ctrl held
        jz      done
        movw    0x80, %bx       # the buffer's start
        movw    %bx, 0x1a       # head
        movw    $0, (%bx)       # the key word 0000h
        addw    $2, %bx
        movw    %bx, 0x1c       # tail: one word in the buffer
        movb    $0x80, 0x71
        int     $0x1b
done:
        pop     %bx
        pop     %ax
        pop     %ds
taken:
        clc                     # the BIOS leaves the byte alone
        lret    $2
chain:
        ljmp    *%cs:old15

install:
        movw    $0x3515, %ax
        int     $0x21
        movw    %bx, old15
        movw    %es, old15+2
        movw    $0x2515, %ax
        movw    $hook15, %dx
        int     $0x21
        movw    $install, %dx   # keep everything up to here, in paragraphs
        addw    $15, %dx
        shrw    $4, %dx
        movw    $0x3100, %ax
        int     $0x21
