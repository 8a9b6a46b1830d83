/*
 * Supplies the ordered list of format modules that an index is built from when no other list is
 * given. The declarations only make the records known; the array decides which are registered and
 * in which order, and the one function hands it out as a span. CFileOtherSupport keeps that span,
 * and its LoadingFile passes it to CFormatIndex::Build, which makes a stats entry for each element
 * and runs the element's register_function. Of two checks registered with the same offset and
 * bytes, the one from the later element is asked first.
 */
#include "FormatModuleList.h"

// A const object at namespace scope is private to its source file unless declared extern, so each
// definition must say extern too or see such a declaration, or linking fails. These lines have to
// stay outside the unnamed namespace below, where they would declare other objects of the same
// names. There must be one object per module, because is_match_of compares addresses, not
// contents.
extern const file_hint file_hint_abr;
extern const file_hint file_hint_acb;
extern const file_hint file_hint_ado;
extern const file_hint file_hint_apa;
extern const file_hint file_hint_asl;
extern const file_hint file_hint_bpg;
extern const file_hint file_hint_cam;
extern const file_hint file_hint_chm;
extern const file_hint file_hint_cm;
extern const file_hint file_hint_crw;
extern const file_hint file_hint_csh;
extern const file_hint file_hint_cwk;
extern const file_hint file_hint_dcm;
extern const file_hint file_hint_djv;
// Stands after drw in the array, although the alphabet would put it before. Sorting the array
// would swap the two stats entries, and with them the order in which equal signatures of both
// would be asked.
extern const file_hint file_hint_dpx;
extern const file_hint file_hint_dsc;
extern const file_hint file_hint_dvi;
extern const file_hint file_hint_emf;
extern const file_hint file_hint_fits;
extern const file_hint file_hint_gp2;
extern const file_hint file_hint_icc;
extern const file_hint file_hint_icns;
extern const file_hint file_hint_indd;
extern const file_hint file_hint_info;
// Build meets this record twice, so it makes two stats entries and calls register_function once
// for each. Both entries hold the same address, so is_match_of gives the same answer whichever of
// them a match names. The second place, next to last, puts checks registered from there ahead of
// equal signatures from every module but tiff.
extern const file_hint file_hint_jpg;
extern const file_hint file_hint_lit;
extern const file_hint file_hint_max;
extern const file_hint file_hint_mobi;
extern const file_hint file_hint_mrw;
extern const file_hint file_hint_njx;
extern const file_hint file_hint_nsf;
extern const file_hint file_hint_oci;
extern const file_hint file_hint_one;
extern const file_hint file_hint_pap;
extern const file_hint file_hint_pct;
extern const file_hint file_hint_pcx;
extern const file_hint file_hint_pdf;
extern const file_hint file_hint_pnm;
extern const file_hint file_hint_ps;
extern const file_hint file_hint_psf;
extern const file_hint file_hint_psp;
extern const file_hint file_hint_pzf;
extern const file_hint file_hint_pzh;
extern const file_hint file_hint_qkt;
extern const file_hint file_hint_qxd;
extern const file_hint file_hint_raf;
extern const file_hint file_hint_raw;
extern const file_hint file_hint_rdc;
extern const file_hint file_hint_sig;
extern const file_hint file_hint_sit;
extern const file_hint file_hint_spe;
extern const file_hint file_hint_steuer2014;
extern const file_hint file_hint_tpl;
extern const file_hint file_hint_ttf;
extern const file_hint file_hint_vfb;
extern const file_hint file_hint_wks;
extern const file_hint file_hint_wmf;
extern const file_hint file_hint_wnk;
extern const file_hint file_hint_woff;
extern const file_hint file_hint_wpb;
extern const file_hint file_hint_wpd;
extern const file_hint file_hint_x3f;
extern const file_hint file_hint_x3i;
extern const file_hint file_hint_xcf;
extern const file_hint file_hint_xv;
// Last in the array, so its checks come first among equal signatures. An element appended after it
// would take over that place, so the end of the array does not suit a module that should give way
// to others.
extern const file_hint file_hint_tiff;

// First in the array, so its checks come last among equal signatures. Suppose elements 1 and 5
// register the same bytes at the same offset: the waiting list holds 1 then 5, Build walks it
// backwards and files 5, and 1 is then inserted behind it. Match asks 5 first, and 1 only if 5
// refuses.
extern const file_hint file_hint_1cd;
extern const file_hint file_hint_accdb;
extern const file_hint file_hint_ahn;
extern const file_hint file_hint_atd;
extern const file_hint file_hint_berkeley;
extern const file_hint file_hint_dat;
extern const file_hint file_hint_dbf;
extern const file_hint file_hint_dmp;
extern const file_hint file_hint_dta;
extern const file_hint file_hint_edb;
extern const file_hint file_hint_evt;
extern const file_hint file_hint_fbk;
extern const file_hint file_hint_fdb;
extern const file_hint file_hint_fob;
extern const file_hint file_hint_fp5;
extern const file_hint file_hint_fp7;
extern const file_hint file_hint_hr9;
extern const file_hint file_hint_http;
extern const file_hint file_hint_ibd;
extern const file_hint file_hint_imb;
extern const file_hint file_hint_jks;
extern const file_hint file_hint_jsonlz4;
extern const file_hint file_hint_kdb;
extern const file_hint file_hint_kdbx;
extern const file_hint file_hint_key;
extern const file_hint file_hint_ldf;
extern const file_hint file_hint_mdb;
extern const file_hint file_hint_mdf;
extern const file_hint file_hint_myo;
extern const file_hint file_hint_mysql;
extern const file_hint file_hint_nk2;
extern const file_hint file_hint_paf;
extern const file_hint file_hint_pfx;
extern const file_hint file_hint_pgdump;
extern const file_hint file_hint_qbb;
extern const file_hint file_hint_reg;
extern const file_hint file_hint_rfp;
extern const file_hint file_hint_rlv;
extern const file_hint file_hint_spss;
extern const file_hint file_hint_sqlite;
extern const file_hint file_hint_sqm;
extern const file_hint file_hint_tax;
extern const file_hint file_hint_vmg;
extern const file_hint file_hint_wallet;

// The blocks of declarations have no effect on registration, as the array mixes them: this record
// is its sixth element, between accdb from the block above and ado from the first one. Moving a
// declaration changes nothing; moving an array element can change which module gets a match.
extern const file_hint file_hint_addressbook;
extern const file_hint file_hint_apple;
extern const file_hint file_hint_bim;
extern const file_hint file_hint_bin;
extern const file_hint file_hint_class;
extern const file_hint file_hint_ctg;
extern const file_hint file_hint_d2s;
extern const file_hint file_hint_dbn;
extern const file_hint file_hint_ddf;
extern const file_hint file_hint_dex;
extern const file_hint file_hint_elf;
extern const file_hint file_hint_ess;
extern const file_hint file_hint_fds;
extern const file_hint file_hint_fos;
extern const file_hint file_hint_freeway;
extern const file_hint file_hint_fs;
extern const file_hint file_hint_fwd;
extern const file_hint file_hint_gam;
extern const file_hint file_hint_gct;
extern const file_hint file_hint_gi;
extern const file_hint file_hint_gm6;
extern const file_hint file_hint_hdf;
extern const file_hint file_hint_mat;
extern const file_hint file_hint_mfa;
extern const file_hint file_hint_nd2;
extern const file_hint file_hint_nds;
extern const file_hint file_hint_nes;
extern const file_hint file_hint_pcap;
extern const file_hint file_hint_pds;
extern const file_hint file_hint_plr;
extern const file_hint file_hint_prc;
extern const file_hint file_hint_prd;
extern const file_hint file_hint_pyc;
extern const file_hint file_hint_res;
extern const file_hint file_hint_save;
extern const file_hint file_hint_sgcta;
extern const file_hint file_hint_torrent;
extern const file_hint file_hint_tz;
extern const file_hint file_hint_wee;
extern const file_hint file_hint_wld;
extern const file_hint file_hint_xfi;
extern const file_hint file_hint_xfs;
extern const file_hint file_hint_xpt;
extern const file_hint file_hint_xsv;

// To leave a module out, its array element has to go, since taking the address there is what
// requires a definition at link time. The declaration may stay: an extern object that is never
// used needs no definition.
extern const file_hint file_hint_fcs;

// The place in the array decides only between checks with equal offset and bytes. For other
// signatures compare_header_checks sets the order, so a four-byte signature is asked before one
// made of its first three bytes at the same offset, whichever module comes first in the array.
extern const file_hint file_hint_3dm;
extern const file_hint file_hint_afdesign;
extern const file_hint file_hint_amd;
extern const file_hint file_hint_asm;
extern const file_hint file_hint_binvox;
extern const file_hint file_hint_blend;
extern const file_hint file_hint_c4d;
extern const file_hint file_hint_catdrawing;
extern const file_hint file_hint_cdt;
extern const file_hint file_hint_che;
extern const file_hint file_hint_drw;
extern const file_hint file_hint_dst;
extern const file_hint file_hint_dwg;
extern const file_hint file_hint_dxf;
extern const file_hint file_hint_fh10;
extern const file_hint file_hint_fh5;
extern const file_hint file_hint_frm;
extern const file_hint file_hint_hm;
extern const file_hint file_hint_lxo;
extern const file_hint file_hint_mb;
extern const file_hint file_hint_mcd;
extern const file_hint file_hint_mfg;
extern const file_hint file_hint_mk5;
extern const file_hint file_hint_msa;
extern const file_hint file_hint_pcb;
extern const file_hint file_hint_plt;
extern const file_hint file_hint_prt;
extern const file_hint file_hint_skd;
extern const file_hint file_hint_skp;
extern const file_hint file_hint_stl;
extern const file_hint file_hint_studio;
extern const file_hint file_hint_tph;
extern const file_hint file_hint_z2d;
extern const file_hint file_hint_zcode;
extern const file_hint file_hint_zpr;

// Records are const and shared by every index built from this list, so a module cannot keep
// anything in them about a scan. The stats entry passed to register_function names the index to
// fill, and values that belong to one match or one engine go into file_recovery or its scratch. A
// record whose register_function is null still gets a stats entry but adds no checks.
extern const file_hint file_hint_ari;
extern const file_hint file_hint_axp;
extern const file_hint file_hint_bdm;
extern const file_hint file_hint_bvr;
extern const file_hint file_hint_cpi;
extern const file_hint file_hint_dad;
extern const file_hint file_hint_dvr;
extern const file_hint file_hint_fcp;
extern const file_hint file_hint_idx;
extern const file_hint file_hint_ifo;
extern const file_hint file_hint_mlv;
extern const file_hint file_hint_mpl;
extern const file_hint file_hint_r3d;
extern const file_hint file_hint_tivo;
extern const file_hint file_hint_veg;
// A new module needs a declaration here and an element in the array. With the declaration alone
// the program still builds, but the module is not registered through this list; with the element
// alone this source does not compile.
extern const file_hint file_hint_wtv;

namespace {
// The catalogue in its registration order: one entry per module, each at its place in the
// catalogue's order when it is built (jpg stands twice in that order). A module that is not
// part of this build is not registered.
const file_hint* const kModules[] = {
    &file_hint_1cd,         &file_hint_3dm,        &file_hint_abr,        &file_hint_acb,      &file_hint_accdb,
    &file_hint_addressbook, &file_hint_ado,        &file_hint_afdesign,   &file_hint_ahn,      &file_hint_amd,
    &file_hint_apa,         &file_hint_apple,      &file_hint_ari,        &file_hint_asl,      &file_hint_asm,
    &file_hint_atd,         &file_hint_axp,        &file_hint_bdm,        &file_hint_berkeley, &file_hint_bim,
    &file_hint_bin,         &file_hint_binvox,     &file_hint_blend,      &file_hint_bpg,      &file_hint_bvr,
    &file_hint_c4d,         &file_hint_cam,        &file_hint_catdrawing, &file_hint_cdt,      &file_hint_che,
    &file_hint_chm,         &file_hint_class,      &file_hint_cm,         &file_hint_cpi,      &file_hint_crw,
    &file_hint_csh,         &file_hint_ctg,        &file_hint_cwk,        &file_hint_d2s,      &file_hint_dad,
    &file_hint_dat,         &file_hint_dbf,        &file_hint_dbn,        &file_hint_dcm,      &file_hint_ddf,
    &file_hint_dex,         &file_hint_djv,        &file_hint_dmp,        &file_hint_drw,      &file_hint_dpx,
    &file_hint_dsc,         &file_hint_dst,        &file_hint_dta,        &file_hint_dvi,      &file_hint_dvr,
    &file_hint_dwg,         &file_hint_dxf,        &file_hint_edb,        &file_hint_elf,      &file_hint_emf,
    &file_hint_ess,         &file_hint_evt,        &file_hint_fbk,        &file_hint_fcp,      &file_hint_fcs,
    &file_hint_fdb,         &file_hint_fds,        &file_hint_fh10,       &file_hint_fh5,      &file_hint_fits,
    &file_hint_fob,         &file_hint_fos,        &file_hint_fp5,        &file_hint_fp7,      &file_hint_freeway,
    &file_hint_frm,         &file_hint_fs,         &file_hint_fwd,        &file_hint_gam,      &file_hint_gct,
    &file_hint_gi,          &file_hint_gm6,        &file_hint_gp2,        &file_hint_hdf,      &file_hint_hm,
    &file_hint_hr9,         &file_hint_http,       &file_hint_ibd,        &file_hint_icc,      &file_hint_icns,
    &file_hint_idx,         &file_hint_ifo,        &file_hint_imb,        &file_hint_indd,     &file_hint_info,
    &file_hint_jks,         &file_hint_jpg,        &file_hint_jsonlz4,    &file_hint_kdb,      &file_hint_kdbx,
    &file_hint_key,         &file_hint_ldf,        &file_hint_lit,        &file_hint_lxo,      &file_hint_mat,
    &file_hint_max,         &file_hint_mb,         &file_hint_mcd,        &file_hint_mdb,      &file_hint_mdf,
    &file_hint_mfa,         &file_hint_mfg,        &file_hint_mk5,        &file_hint_mlv,      &file_hint_mobi,
    &file_hint_mpl,         &file_hint_mrw,        &file_hint_msa,        &file_hint_myo,      &file_hint_mysql,
    &file_hint_nd2,         &file_hint_nds,        &file_hint_nes,        &file_hint_njx,      &file_hint_nk2,
    &file_hint_nsf,         &file_hint_oci,        &file_hint_one,        &file_hint_paf,      &file_hint_pap,
    &file_hint_pcap,        &file_hint_pcb,        &file_hint_pct,        &file_hint_pcx,      &file_hint_pdf,
    &file_hint_pds,         &file_hint_pfx,        &file_hint_pgdump,     &file_hint_plr,      &file_hint_plt,
    &file_hint_pnm,         &file_hint_prc,        &file_hint_prd,        &file_hint_prt,      &file_hint_ps,
    &file_hint_psf,         &file_hint_psp,        &file_hint_pyc,        &file_hint_pzf,      &file_hint_pzh,
    &file_hint_qbb,         &file_hint_qkt,        &file_hint_qxd,        &file_hint_r3d,      &file_hint_raf,
    &file_hint_raw,         &file_hint_rdc,        &file_hint_reg,        &file_hint_res,      &file_hint_rfp,
    &file_hint_rlv,         &file_hint_save,       &file_hint_sgcta,      &file_hint_sig,      &file_hint_sit,
    &file_hint_skd,         &file_hint_skp,        &file_hint_spe,        &file_hint_spss,     &file_hint_sqlite,
    &file_hint_sqm,         &file_hint_steuer2014, &file_hint_stl,        &file_hint_studio,   &file_hint_tax,
    &file_hint_tivo,        &file_hint_torrent,    &file_hint_tph,        &file_hint_tpl,      &file_hint_ttf,
    &file_hint_tz,          &file_hint_vfb,        &file_hint_veg,        &file_hint_vmg,      &file_hint_wallet,
    &file_hint_wee,         &file_hint_wks,        &file_hint_wld,        &file_hint_wmf,      &file_hint_wnk,
    &file_hint_woff,        &file_hint_wpb,        &file_hint_wpd,        &file_hint_wtv,      &file_hint_x3f,
    &file_hint_x3i,         &file_hint_xcf,        &file_hint_xfi,        &file_hint_xfs,      &file_hint_xsv,
    &file_hint_xpt,         &file_hint_xv,         &file_hint_z2d,        &file_hint_zcode,    &file_hint_zpr,
    &file_hint_jpg,         &file_hint_tiff,
};
}  // namespace

// The span views the static array itself, so it stays valid for the whole run. Its length comes
// from the array type: 207 elements for 206 modules, with jpg counted twice and no null at the
// end, since Build adds the entry without a module itself.
std::span<const file_hint* const> list_file_enable() { return kModules; }
