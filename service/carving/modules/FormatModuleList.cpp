#include "FormatModuleList.h"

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
extern const file_hint file_hint_tiff;
extern const file_hint file_hint_aif;
extern const file_hint file_hint_all;
extern const file_hint file_hint_als;
extern const file_hint file_hint_amr;
extern const file_hint file_hint_ape;
extern const file_hint file_hint_au;
extern const file_hint file_hint_caf;
extern const file_hint file_hint_ds2;
extern const file_hint file_hint_dss;
extern const file_hint file_hint_exs;
extern const file_hint file_hint_flac;
extern const file_hint file_hint_flp;
extern const file_hint file_hint_gp5;
extern const file_hint file_hint_gpx;
extern const file_hint file_hint_gsm;
extern const file_hint file_hint_it;
extern const file_hint file_hint_itunes;
extern const file_hint file_hint_logic;
extern const file_hint file_hint_lso;
extern const file_hint file_hint_mid;
extern const file_hint file_hint_mus;
extern const file_hint file_hint_ptb;
extern const file_hint file_hint_ptf;
extern const file_hint file_hint_ra;
extern const file_hint file_hint_rm;
extern const file_hint file_hint_rns;
extern const file_hint file_hint_rx2;
extern const file_hint file_hint_ses;
extern const file_hint file_hint_shn;
extern const file_hint file_hint_sib;
extern const file_hint file_hint_tg;
extern const file_hint file_hint_vdj;
extern const file_hint file_hint_wv;
extern const file_hint file_hint_x4a;
extern const file_hint file_hint_xm;
extern const file_hint file_hint_dv;
extern const file_hint file_hint_flv;
extern const file_hint file_hint_mxf;
extern const file_hint file_hint_swf;
extern const file_hint file_hint_asf;
extern const file_hint file_hint_m2ts;
extern const file_hint file_hint_mkv;
extern const file_hint file_hint_mpg;
extern const file_hint file_hint_a;
extern const file_hint file_hint_ace;
extern const file_hint file_hint_axx;
extern const file_hint file_hint_bkf;
extern const file_hint file_hint_bz2;
extern const file_hint file_hint_cab;
extern const file_hint file_hint_compress;
extern const file_hint file_hint_dar;
extern const file_hint file_hint_dim;
extern const file_hint file_hint_dump;
extern const file_hint file_hint_ecryptfs;
extern const file_hint file_hint_fbf;
extern const file_hint file_hint_filevault;
extern const file_hint file_hint_gho;
extern const file_hint file_hint_hds;
extern const file_hint file_hint_lzo;
extern const file_hint file_hint_mig;
extern const file_hint file_hint_spf;
extern const file_hint file_hint_stuffit;
extern const file_hint file_hint_v2i;
extern const file_hint file_hint_vib;
extern const file_hint file_hint_xz;
extern const file_hint file_hint_arj;
extern const file_hint file_hint_bac;
extern const file_hint file_hint_cow;
extern const file_hint file_hint_e01;
extern const file_hint file_hint_gpg;
extern const file_hint file_hint_hdr;
extern const file_hint file_hint_lzh;
extern const file_hint file_hint_par2;
extern const file_hint file_hint_rpm;
extern const file_hint file_hint_tar;
extern const file_hint file_hint_tib;
extern const file_hint file_hint_vault;
extern const file_hint file_hint_vdi;
extern const file_hint file_hint_vmdk;
extern const file_hint file_hint_wim;
extern const file_hint file_hint_xar;

namespace {
// The catalogue in its registration order: one entry per module, each at its place in the
// catalogue's order when it is built (jpg stands twice in that order). A module that is not
// part of this build is not registered.
const file_hint* const kModules[] = {
    &file_hint_a,          &file_hint_abr,       &file_hint_acb,      &file_hint_ace,  &file_hint_ado,
    &file_hint_aif,        &file_hint_all,       &file_hint_als,      &file_hint_amr,  &file_hint_apa,
    &file_hint_ape,        &file_hint_arj,       &file_hint_asf,      &file_hint_asl,  &file_hint_au,
    &file_hint_axx,        &file_hint_bac,       &file_hint_bkf,      &file_hint_bpg,  &file_hint_bz2,
    &file_hint_cab,        &file_hint_caf,       &file_hint_cam,      &file_hint_chm,  &file_hint_cm,
    &file_hint_compress,   &file_hint_cow,       &file_hint_crw,      &file_hint_csh,  &file_hint_cwk,
    &file_hint_dar,        &file_hint_dcm,       &file_hint_dim,      &file_hint_djv,  &file_hint_dpx,
    &file_hint_ds2,        &file_hint_dsc,       &file_hint_dss,      &file_hint_dump, &file_hint_dv,
    &file_hint_dvi,        &file_hint_e01,       &file_hint_ecryptfs, &file_hint_emf,  &file_hint_exs,
    &file_hint_fbf,        &file_hint_filevault, &file_hint_fits,     &file_hint_flac, &file_hint_flp,
    &file_hint_flv,        &file_hint_gho,       &file_hint_gp2,      &file_hint_gp5,  &file_hint_gpg,
    &file_hint_gpx,        &file_hint_gsm,       &file_hint_hdr,      &file_hint_hds,  &file_hint_icc,
    &file_hint_icns,       &file_hint_indd,      &file_hint_info,     &file_hint_it,   &file_hint_itunes,
    &file_hint_jpg,        &file_hint_lit,       &file_hint_logic,    &file_hint_lso,  &file_hint_lzh,
    &file_hint_lzo,        &file_hint_m2ts,      &file_hint_max,      &file_hint_mid,  &file_hint_mig,
    &file_hint_mkv,        &file_hint_mobi,      &file_hint_mpg,      &file_hint_mrw,  &file_hint_mus,
    &file_hint_mxf,        &file_hint_njx,       &file_hint_nsf,      &file_hint_oci,  &file_hint_one,
    &file_hint_pap,        &file_hint_par2,      &file_hint_pct,      &file_hint_pcx,  &file_hint_pdf,
    &file_hint_pnm,        &file_hint_ps,        &file_hint_psf,      &file_hint_psp,  &file_hint_ptb,
    &file_hint_ptf,        &file_hint_pzf,       &file_hint_pzh,      &file_hint_qkt,  &file_hint_qxd,
    &file_hint_ra,         &file_hint_raf,       &file_hint_raw,      &file_hint_rdc,  &file_hint_rm,
    &file_hint_rns,        &file_hint_rpm,       &file_hint_rx2,      &file_hint_ses,  &file_hint_shn,
    &file_hint_sib,        &file_hint_sig,       &file_hint_sit,      &file_hint_spe,  &file_hint_spf,
    &file_hint_steuer2014, &file_hint_stuffit,   &file_hint_swf,      &file_hint_tar,  &file_hint_tg,
    &file_hint_tib,        &file_hint_tpl,       &file_hint_ttf,      &file_hint_v2i,  &file_hint_vault,
    &file_hint_vdj,        &file_hint_vfb,       &file_hint_vdi,      &file_hint_vib,  &file_hint_vmdk,
    &file_hint_wim,        &file_hint_wks,       &file_hint_wmf,      &file_hint_wnk,  &file_hint_woff,
    &file_hint_wpb,        &file_hint_wpd,       &file_hint_wv,       &file_hint_x3f,  &file_hint_x3i,
    &file_hint_x4a,        &file_hint_xar,       &file_hint_xcf,      &file_hint_xm,   &file_hint_xv,
    &file_hint_xz,         &file_hint_jpg,       &file_hint_tiff,
};
}  // namespace

std::span<const file_hint* const> list_file_enable() { return kModules; }
