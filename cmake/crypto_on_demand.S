/* The cryptography library's functions the libraries call, for a program that loads the library
   when one of them is first called instead of linking its archive (qw_crypto_on_demand). Its
   tables and the default provider's take about 88 pages of pointers that every start relocated,
   copying each page, in a program whose reports and page text never use them.

   Each name below becomes a function that jumps to the library's function, once bound; the first
   call binds them all (crypto_on_demand.c) and goes on to its own with every argument register as
   it came. A function missing here fails the program's link as undefined: add it to the list. */
    .section .note.GNU-stack, "", @progbits

    .bss
    .balign 8
    .globl qw_crypto_slots
    .hidden qw_crypto_slots
qw_crypto_slots:
    .zero 8 * 113

    /* The names, one after another, each ending in a zero byte; an empty name ends them. */
    .section .rodata.qw_crypto_names, "a"
    .globl qw_crypto_names
    .hidden qw_crypto_names
qw_crypto_names:

    .text
    .set qw_crypto_next, 0
.macro on_demand name
    .pushsection .rodata.qw_crypto_names, "a"
    .asciz "\name"
    .popsection
    .globl \name
    /* Never exported: the library's calls to its own functions must not come back here. */
    .hidden \name
    .type \name, @function
    .p2align 4
\name:
    endbr64
    movq qw_crypto_slots + 8 * qw_crypto_next(%rip), %r11
    testq %r11, %r11
    jz 1f
    jmp *%r11
1:  movl $qw_crypto_next, %r11d
    jmp qw_crypto_bind_and_call
    .size \name, . - \name
    .set qw_crypto_next, qw_crypto_next + 1
.endm

    on_demand BN_CTX_free
    on_demand BN_CTX_new
    on_demand BN_bin2bn
    on_demand BN_bn2binpad
    on_demand BN_clear_free
    on_demand BN_cmp
    on_demand BN_get_word
    on_demand BN_is_odd
    on_demand BN_is_one
    on_demand BN_is_zero
    on_demand BN_mod_add
    on_demand BN_mod_exp
    on_demand BN_mod_inverse
    on_demand BN_mod_mul
    on_demand BN_new
    on_demand BN_nnmod
    on_demand BN_num_bits
    on_demand BN_set_flags
    on_demand BN_sub
    on_demand CRYPTO_clear_free
    on_demand CRYPTO_memcmp
    on_demand EC_GROUP_get0_order
    on_demand EC_GROUP_get_curve
    on_demand EC_GROUP_new_by_curve_name
    on_demand EC_POINT_free
    on_demand EC_POINT_get_affine_coordinates
    on_demand EC_POINT_is_at_infinity
    on_demand EC_POINT_is_on_curve
    on_demand EC_POINT_mul
    on_demand EC_POINT_new
    on_demand EC_POINT_oct2point
    on_demand EC_POINT_point2oct
    on_demand EVP_CIPHER_CTX_free
    on_demand EVP_CIPHER_CTX_new
    on_demand EVP_CIPHER_CTX_set_padding
    on_demand EVP_CIPHER_CTX_set_params
    on_demand EVP_CIPHER_fetch
    on_demand EVP_CipherFinal_ex
    on_demand EVP_CipherInit_ex
    on_demand EVP_CipherUpdate
    on_demand EVP_DecryptFinal_ex
    on_demand EVP_DecryptInit_ex2
    on_demand EVP_DecryptUpdate
    on_demand EVP_Digest
    on_demand EVP_DigestFinal_ex
    on_demand EVP_DigestInit_ex
    on_demand EVP_DigestInit_ex2
    on_demand EVP_DigestSign
    on_demand EVP_DigestSignInit
    on_demand EVP_DigestUpdate
    on_demand EVP_EncryptFinal_ex
    on_demand EVP_EncryptInit_ex2
    on_demand EVP_EncryptUpdate
    on_demand EVP_MAC_CTX_dup
    on_demand EVP_MAC_CTX_free
    on_demand EVP_MAC_CTX_new
    on_demand EVP_MAC_fetch
    on_demand EVP_MAC_final
    on_demand EVP_MAC_free
    on_demand EVP_MAC_init
    on_demand EVP_MAC_update
    on_demand EVP_MD_CTX_free
    on_demand EVP_MD_CTX_new
    on_demand EVP_MD_fetch
    on_demand EVP_MD_get_block_size
    on_demand EVP_MD_get_size
    on_demand EVP_PKCS82PKEY
    on_demand EVP_PKEY2PKCS8
    on_demand EVP_PKEY_CTX_free
    on_demand EVP_PKEY_CTX_new_from_name
    on_demand EVP_PKEY_CTX_new_from_pkey
    on_demand EVP_PKEY_CTX_set_rsa_mgf1_md
    on_demand EVP_PKEY_CTX_set_rsa_padding
    on_demand EVP_PKEY_CTX_set_rsa_pss_saltlen
    on_demand EVP_PKEY_CTX_set_signature_md
    on_demand EVP_PKEY_Q_keygen
    on_demand EVP_PKEY_free
    on_demand EVP_PKEY_fromdata
    on_demand EVP_PKEY_fromdata_init
    on_demand EVP_PKEY_get_base_id
    on_demand EVP_PKEY_get_bits
    on_demand EVP_PKEY_get_size
    on_demand EVP_PKEY_pairwise_check
    on_demand EVP_PKEY_verify
    on_demand EVP_PKEY_verify_init
    on_demand EVP_aes_128_cbc
    on_demand EVP_aes_192_cbc
    on_demand EVP_aes_256_cbc
    on_demand EVP_des_ede3_cbc
    on_demand EVP_md5
    on_demand EVP_sha1
    on_demand EVP_sha256
    on_demand EVP_sha384
    on_demand EVP_sha512
    on_demand HMAC
    on_demand OPENSSL_cleanse
    on_demand OSSL_LIB_CTX_free
    on_demand OSSL_LIB_CTX_new
    on_demand OSSL_PARAM_BLD_free
    on_demand OSSL_PARAM_BLD_new
    on_demand OSSL_PARAM_BLD_push_BN
    on_demand OSSL_PARAM_BLD_to_param
    on_demand OSSL_PARAM_construct_end
    on_demand OSSL_PARAM_construct_size_t
    on_demand OSSL_PARAM_construct_uint
    on_demand OSSL_PARAM_free
    on_demand OSSL_PROVIDER_load
    on_demand PKCS12_key_gen_uni
    on_demand PKCS5_PBKDF2_HMAC
    on_demand PKCS8_PRIV_KEY_INFO_free
    on_demand d2i_PKCS8_PRIV_KEY_INFO
    on_demand d2i_PrivateKey
    on_demand i2d_PKCS8_PRIV_KEY_INFO

    .if qw_crypto_next != 113
    .error "the slots above hold 113 functions: make room for as many as are listed"
    .endif
    .pushsection .rodata.qw_crypto_names, "a"
    .byte 0
    .popsection

    /* r11: the slot of the function called. Keeps the argument registers (rax counts the vector
       registers of a variadic call) and the stack, where further arguments are, as they came. */
    .p2align 4
    .type qw_crypto_bind_and_call, @function
qw_crypto_bind_and_call:
    pushq %rbp
    movq %rsp, %rbp
    subq $192, %rsp
    andq $-16, %rsp
    movq %rdi, 0(%rsp)
    movq %rsi, 8(%rsp)
    movq %rdx, 16(%rsp)
    movq %rcx, 24(%rsp)
    movq %r8, 32(%rsp)
    movq %r9, 40(%rsp)
    movq %rax, 48(%rsp)
    movq %r11, 56(%rsp)
    movdqa %xmm0, 64(%rsp)
    movdqa %xmm1, 80(%rsp)
    movdqa %xmm2, 96(%rsp)
    movdqa %xmm3, 112(%rsp)
    movdqa %xmm4, 128(%rsp)
    movdqa %xmm5, 144(%rsp)
    movdqa %xmm6, 160(%rsp)
    movdqa %xmm7, 176(%rsp)
    call qw_crypto_bind
    movq 0(%rsp), %rdi
    movq 8(%rsp), %rsi
    movq 16(%rsp), %rdx
    movq 24(%rsp), %rcx
    movq 32(%rsp), %r8
    movq 40(%rsp), %r9
    movq 48(%rsp), %rax
    movq 56(%rsp), %r11
    movdqa 64(%rsp), %xmm0
    movdqa 80(%rsp), %xmm1
    movdqa 96(%rsp), %xmm2
    movdqa 112(%rsp), %xmm3
    movdqa 128(%rsp), %xmm4
    movdqa 144(%rsp), %xmm5
    movdqa 160(%rsp), %xmm6
    movdqa 176(%rsp), %xmm7
    movq %rbp, %rsp
    popq %rbp
    leaq qw_crypto_slots(%rip), %r10
    jmp *(%r10, %r11, 8)
    .size qw_crypto_bind_and_call, . - qw_crypto_bind_and_call
